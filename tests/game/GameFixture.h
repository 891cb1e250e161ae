#pragma once
// Boots the game's application object on a fresh engine with the recording audio, an
// in-memory store, the generated asset pack and the virtual clock; tests then step frames, tap
// and read the results.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/media/recording/RecordingAudio.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Scene.h"
#include "engine/store/MemoryStore.h"
#include "game/app/SparkleApplication.h"

namespace game_testing {

constexpr double kFrame = 1.0 / 30;

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogToStderr(false);
        boot();
    }
    void TearDown() override {
        app_.reset();
        engine_.reset();
        engine::setLogToStderr(true);
    }
    // A new engine and application; `prepare` may fill the store first (an earlier run).
    void boot(std::function<void(engine::KeyValueStore&)> prepare = nullptr) {
        app_.reset();
        engine_.reset();
        engine::EngineConfig config;
        // The generated asset pack of this build (the assets target is part of every build).
        config.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
        engine::EngineServices services;
        services.makeStore = [prepare](engine::Engine&) {
            auto s = std::make_unique<engine::MemoryStore>();
            if (prepare) prepare(*s);
            return s;
        };
        services.makeAudio = [](engine::Engine& e) { return std::make_unique<engine::RecordingAudio>(e.files()); };
        engine_ = std::make_unique<engine::Engine>(config, std::move(services));
        engine_->trace().startCapture();
        app_ = std::make_unique<SparkleApplication>();
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) engine_->frame(kFrame);
    }
    void tap(float x, float y) {
        engine_->queueTouch(engine::TouchPhase::Began, {x, y});
        step();
        engine_->queueTouch(engine::TouchPhase::Ended, {x, y});
        step();
    }
    engine::Engine& engine() { return *engine_; }
    engine::KeyValueStore& store() { return engine_->store(); }
    engine::RecordingAudio& audio() { return static_cast<engine::RecordingAudio&>(engine_->audio()); }
    engine::Scene* running() { return engine_->stage().runningScene(); }
    // The running scene's layer, as its class.
    template <class T>
    T* layer() {
        engine::Scene* s = running();
        if (!s || s->children().empty()) return nullptr;
        return dynamic_cast<T*>(s->children().front());
    }
    engine::Trace& trace() { return engine_->trace(); }
    size_t countEvents(const char* kind) const { return engine_->trace().capturedOfKind(kind).size(); }

    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<SparkleApplication> app_;
};

}  // namespace game_testing
