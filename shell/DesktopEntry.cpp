// The desktop module's entry point: the SDL2 window and the SDL2_mixer audio player.

#include "engine/media/sdl/SdlAudio.h"
#include "shell/DesktopModule.h"
#include "shell/Window.h"

namespace {

std::unique_ptr<sparkle::DesktopWindow> makeWindow(engine::Engine& engine, engine::Application& app,
                                                   engine::SceneRenderer& renderer) {
    return std::make_unique<sparkle::Window>(engine, app, renderer);
}

std::unique_ptr<engine::Audio> openAudio(engine::FileSystem& files) { return engine::SdlAudio::open(files); }

const sparkle::DesktopModule kModule{makeWindow, openAudio};

}  // namespace

extern "C" __attribute__((visibility("default"))) const sparkle::DesktopModule* sparkleDesktopModule() {
    return &kModule;
}
