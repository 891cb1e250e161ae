/*
 * Keeps the process's one HostGame in a file-level pointer that starting fills, stopping empties
 * and both accessors read, so a pointer obtained from them dangles once the game is stopped.
 */
#include "shell/jni/JniLibrary.h"

#include <memory>

#include "engine/core/Log.h"
#include "engine/platform/jni/JniHost.h"
#include "engine/runtime/Engine.h"

namespace sparkle::jni {
namespace {

std::unique_ptr<HostGame> gGame;

}  // namespace

bool startGame(HostGameConfig config, std::string* error) {
    if (gGame) {
        engine::log("jni: the game is already running");
        if (error) *error = "the game is already running";
        return false;
    }
    // A phone's host plays the game's sound from the library's mix.
    config.mixAudio = true;
    if (!config.makeHost) config.makeHost = [](engine::Engine&) { return std::make_unique<engine::JniHost>(); };
    gGame = HostGame::start(std::move(config), error);
    // A failed start leaves gGame null, so a later call may try again; HostGame::start has put the
    // reason in error.
    if (!gGame) return false;
    if (!engine::jniHostReady()) engine::log("jni: the host class is not reachable; messages out are dropped");
    return true;
}

void stopGame() { gGame.reset(); }

HostGame* runningGame() { return gGame.get(); }

engine::Engine* gameEngine() { return gGame ? &gGame->engine() : nullptr; }

}  // namespace sparkle::jni
