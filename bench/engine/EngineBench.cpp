// Frame step and touch dispatch costs of the engine core.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Scene.h"

namespace {

using namespace engine;
using namespace engine::act;

std::unique_ptr<Engine> bootQuiet() {
    setLogToStderr(false);
    EngineConfig config;
    auto e = std::make_unique<Engine>(config, EngineServices{});
    Scene* s = Scene::create(*e);
    e->stage().runFirst(s);
    return e;
}

// One frame of a scene whose 2,000 nodes each run a forever-repeating sequence of a move,
// a scale, a fade and a wait.
void BM_FrameStep2000Nodes(benchmark::State& state) {
    auto e = bootQuiet();
    Scene* scene = e->stage().runningScene();
    Layer* layer = Layer::create(*e);
    scene->addChild(layer);
    for (int i = 0; i < 2000; ++i) {
        Node* n = Node::create(*e);
        n->setPosition(static_cast<float>(i % 640), static_cast<float>(i / 640 * 100));
        layer->addChild(n, i % 7);
        n->runAction(forever(sequence(moveBy(0.4 + (i % 5) * 0.1, {10, 0}), scaleTo(0.3, 1.2f), fadeTo(0.2, 100),
                                      wait(0.1), moveBy(0.4, {-10, 0}), scaleTo(0.3, 1.0f), fadeTo(0.2, 255))));
    }
    e->frame(1.0 / 30);
    for (auto _ : state) e->frame(1.0 / 30);
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_FrameStep2000Nodes)->Unit(benchmark::kMicrosecond);

// A touch down and up through 500 node listeners, none of which claims it.
void BM_TouchDispatch500Listeners(benchmark::State& state) {
    auto e = bootQuiet();
    Scene* scene = e->stage().runningScene();
    for (int i = 0; i < 500; ++i) {
        Node* n = Node::create(*e);
        n->setContentSize({20, 20});
        n->setPosition(static_cast<float>(i % 32) * 20, static_cast<float>(i / 32) * 20);
        scene->addChild(n, i % 3);
        TouchListener* l = TouchListener::create();
        l->onBegan = [n](const Touch& t) {
            Vec2 local = n->toNodeSpace(t.location);
            return local.x < -1e6f;  // tests the point, never claims
        };
        e->events().add(l, n);
    }
    for (auto _ : state) {
        e->events().dispatchTouch(TouchPhase::Began, {321, 479});
        e->events().dispatchTouch(TouchPhase::Ended, {321, 479});
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_TouchDispatch500Listeners)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
