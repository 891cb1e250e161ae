#include "shell/jni/JniLibrary.h"

#include <memory>

#include "engine/core/Log.h"
#include "engine/platform/jni/JniHost.h"
#include "engine/net/host/HostNet.h"
#include "engine/runtime/Engine.h"
#include "shell/jni/HostHttpJni.h"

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
    // A Java host that installed HostHttp carries the game's HTTP (the phone's TLS and
    // certificates); otherwise the library's own client does.
    if (std::shared_ptr<engine::HostHttp> http = installedHostHttp(); http && !config.makeHttpClient) {
        config.makeHttpClient = [http](engine::Engine& e) { return engine::makeHostHttpClient(e.tasks(), http); };
        config.makeDownloader = [http](engine::Engine& e) { return engine::makeHostDownloader(e.tasks(), http); };
        engine::log("jni: the game's HTTP goes through the host");
    }
    gGame = HostGame::start(std::move(config), error);
    if (!gGame) return false;
    if (!engine::jniHostReady()) engine::log("jni: the host class is not reachable; messages out are dropped");
    return true;
}

void stopGame() { gGame.reset(); }

HostGame* runningGame() { return gGame.get(); }

engine::Engine* gameEngine() { return gGame ? &gGame->engine() : nullptr; }

}  // namespace sparkle::jni
