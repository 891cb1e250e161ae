#pragma once
// A fresh engine per test case, stepped on the virtual clock at the game's frame interval.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Trace.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Scene.h"

namespace engine::testing {

constexpr double kFrame = 1.0 / 30;

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setLogToStderr(false);
        EngineConfig config;
        config.frameInterval = kFrame;
        engine_ = std::make_unique<Engine>(config, EngineServices{});
        engine_->trace().startCapture();
        scene_ = Scene::create(engine());
        scene_->setClassName("TestScene");
        engine_->stage().runFirst(scene_);
    }
    void TearDown() override {
        engine_.reset();
        setLogToStderr(true);
    }
    // Runs n frames.
    void step(int n) {
        for (int i = 0; i < n; ++i) engine_->frame(kFrame);
    }
    // Runs whole frames until at least `seconds` have passed since now.
    void run(double seconds) { step(static_cast<int>(std::ceil(seconds / kFrame - 1e-9))); }
    Engine& engine() { return *engine_; }
    Trace& trace() { return engine_->trace(); }
    Scene* scene() { return scene_; }
    // A plain node added to the running scene.
    Node* addNode(Vec2 pos = {}, Size size = {10, 10}) {
        Node* n = Node::create(engine());
        n->setPosition(pos);
        n->setContentSize(size);
        scene_->addChild(n);
        return n;
    }

    std::unique_ptr<Engine> engine_;
    Scene* scene_ = nullptr;
};

}  // namespace engine::testing
