/*
 * Runs a single demo scene, with nodes bobbing up and down and touches written to the log. The
 * constructor registers the scene's builder under a class name, and both launch methods go through
 * that registry to make the scene and hand it to the stage.
 */
#include "shell/DemoApplication.h"

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Scene.h"

namespace sparkle {
namespace {

using namespace engine;
using namespace engine::act;

// A layer with a few nodes in motion and a touch listener that logs where it was touched.
class DemoLayer : public Layer {
public:
    using Layer::Layer;
    bool init() override {
        if (!Layer::init()) return false;
        for (int i = 0; i < 4; ++i) {
            Node* n = Node::create(engine());
            n->setContentSize({40, 40});
            n->setPosition(100.0f + 120.0f * static_cast<float>(i), 480);
            n->setName("mover" + std::to_string(i));
            addChild(n, i);
            // Each pair of moves cancels out, so the endless loop does not drift from y 480. Node
            // 0 takes 0.5 s each way and node 3 takes 1.25 s, so they soon fall out of step.
            n->runAction(forever(sequence(moveBy(0.5 + 0.25 * i, {0, 100}), moveBy(0.5 + 0.25 * i, {0, -100}))));
        }
        TouchListener* l = TouchListener::create();
        l->swallow = true;
        l->onBegan = [](const Touch& t) {
            log("demo touch at %.1f %.1f", t.location.x, t.location.y);
            return true;
        };
        engine().events().add(l, this);
        return true;
    }
};

Scene* makeDemoScene(Engine& engine) {
    Scene* scene = Scene::create(engine);
    scene->setClassName("EngineDemo");
    scene->addChild(createNodeIn<DemoLayer>(engine));
    return scene;
}

}  // namespace

DemoApplication::DemoApplication(Engine& engine) : engine_(engine) {
    log("demo application created");
    scenes_.add("EngineDemo", makeDemoScene);
}

bool DemoApplication::launchFinished() { return launchInto("EngineDemo"); }

bool DemoApplication::launchInto(const std::string& sceneClass) {
    Engine& e = engine_;
    Scene* first = scenes_.make(engine_, sceneClass);
    // An unregistered name leaves the stage untouched and is reported to the caller as false.
    if (!first) {
        log("unknown scene class '%s'", sceneClass.c_str());
        return false;
    }
    e.stage().runFirst(first);
    return true;
}

void DemoApplication::enteredBackground() {
    // The loop stops before the store is paused, so frames are halted first.
    engine_.stage().stopLoop();
    engine_.store().pause();
}
void DemoApplication::enteredForeground() { engine_.stage().startLoop(); }

}  // namespace sparkle
