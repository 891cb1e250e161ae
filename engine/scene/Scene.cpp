/*
 * Sizes the two full-screen node kinds from the stage and routes a layer's touches to its virtual
 * hooks. A scene takes the design size, a layer the visible size; both are read in init(), so
 * nothing here follows a later change of the stage.
 */
#include "engine/scene/Scene.h"

#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"

namespace engine {

Scene::Scene(Engine& engine) : Node(engine) {
    setIgnoreAnchorForPosition(true);
    setAnchor({0.5f, 0.5f});
}

Scene* Scene::create(Engine& engine) { return createNodeIn<Scene>(engine); }

bool Scene::init() {
    setContentSize(engine().stage().designSize());
    return true;
}

Layer::Layer(Engine& engine) : Node(engine) {
    setIgnoreAnchorForPosition(true);
    setAnchor({0.5f, 0.5f});
}

Layer* Layer::create(Engine& engine) { return createNodeIn<Layer>(engine); }

TouchListener* Layer::listenToTouches(bool swallow) {
    TouchListener* l = TouchListener::create();
    l->swallow = swallow;
    // The callbacks hold a raw pointer to the layer, so they must not run after it is gone.
    l->onBegan = [this](const Touch& t) { return onTouchBegan(t); };
    l->onMoved = [this](const Touch& t) { onTouchMoved(t); };
    l->onEnded = [this](const Touch& t) { onTouchEnded(t); };
    l->onCancelled = [this](const Touch& t) { onTouchCancelled(t); };
    engine().events().add(l, this);
    return l;
}

bool Layer::init() {
    setContentSize(engine().stage().visibleSize());
    return true;
}

}  // namespace engine
