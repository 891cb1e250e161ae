#include "shell/jni/JniLibrary.h"

#include <memory>

#include "engine/core/Log.h"
#include "engine/platform/jni/JniHost.h"
#include "engine/runtime/Engine.h"
#include "game/app/SparkleApplication.h"
#include "shell/boot/Boot.h"

namespace sparkle::jni {
namespace {

std::unique_ptr<engine::Engine> gEngine;
std::unique_ptr<SparkleApplication> gApp;

}  // namespace

bool startGame(const GameOptions& options) {
    if (gEngine) {
        engine::log("jni: the game is already running");
        return false;
    }
    // The same boot as the desktop's: the settings (and the settings file in the writable
    // folder), the store, the HTTP client and the downloader; the JNI transport carries host
    // messages. Without a writable folder nothing is stored or read from disk.
    BootConfig config;
    config.assetRoot = options.assetRoot;
    config.writableDir = options.writableDir;
    config.persistent = !options.writableDir.empty();
    config.width = options.width;
    config.height = options.height;
    config.makeHost = [](engine::Engine&) { return std::make_unique<engine::JniHost>(); };
    gEngine = boot(std::move(config));
    gApp = std::make_unique<SparkleApplication>();
    connectHost(*gEngine, *gApp);
    if (!engine::jniHostReady()) engine::log("jni: the host class is not reachable; messages out are dropped");
    const bool launched = options.startScene.empty() ? gApp->launchFinished() : gApp->launchInto(options.startScene);
    if (!launched) {
        stopGame();
        return false;
    }
    return true;
}

void stepGame(double seconds) {
    if (gEngine) gEngine->frame(seconds);
}

void stopGame() {
    gApp.reset();
    gEngine.reset();
}

engine::Engine* gameEngine() { return gEngine.get(); }

engine::Application* gameApplication() { return gApp.get(); }

}  // namespace sparkle::jni
