#include "shell/jni/JniLibrary.h"

#include <memory>

#include "engine/core/Log.h"
#include "engine/media/recording/RecordingAudio.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/HostTransport.h"
#include "engine/platform/jni/JniHost.h"
#include "engine/platform/recording/RecordingUrlOpener.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/store/MemoryStore.h"
#include "engine/store/sqlite/SqliteStore.h"
#include "game/app/SparkleApplication.h"
#include "game/demos/DemoCatalog.h"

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
    engine::EngineConfig config;
    config.assetRoot = options.assetRoot;
    config.writableDir = options.writableDir;
    engine::EngineServices services;
    const bool persistent = !options.writableDir.empty();
    services.configure = [options](engine::Engine& e) {
        e.stage().setWindowSize({static_cast<float>(options.width), static_cast<float>(options.height)});
    };
    services.makeStore = [persistent](engine::Engine& e) -> std::unique_ptr<engine::KeyValueStore> {
        if (persistent) return std::make_unique<engine::SqliteStore>(e.files().writableDir());
        return std::make_unique<engine::MemoryStore>();
    };
    services.makeAudio = [](engine::Engine& e) { return std::make_unique<engine::RecordingAudio>(e.files()); };
    services.makeUrlOpener = [](engine::Engine&) { return std::make_unique<engine::RecordingUrlOpener>(); };
    gEngine = std::make_unique<engine::Engine>(config, std::move(services));
    gApp = std::make_unique<SparkleApplication>(*gEngine);
    gApp->addScenes(makeDemoCatalog());
    SparkleApplication* app = gApp.get();
    engine::HostTransport& host = gEngine->service<engine::HostChannel>().install(std::make_unique<engine::JniHost>());
    host.setReceiver([app](const std::string& text) { app->receiveHostMessage(text); });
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
