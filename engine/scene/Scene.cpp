#include "engine/scene/Scene.h"

#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"

namespace engine {

Scene::Scene() {
    setIgnoreAnchorForPosition(true);
    setAnchor({0.5f, 0.5f});
}

Scene* Scene::create() { return createNode<Scene>(); }

bool Scene::init() {
    setContentSize(Engine::exists() ? Engine::get().stage().designSize() : EngineConfig{}.designSize);
    return true;
}

Layer::Layer() {
    setIgnoreAnchorForPosition(true);
    setAnchor({0.5f, 0.5f});
}

Layer* Layer::create() { return createNode<Layer>(); }

TouchListener* Layer::listenToTouches(bool swallow) {
    TouchListener* l = TouchListener::create();
    l->swallow = swallow;
    l->onBegan = [this](const Touch& t) { return onTouchBegan(t); };
    l->onMoved = [this](const Touch& t) { onTouchMoved(t); };
    l->onEnded = [this](const Touch& t) { onTouchEnded(t); };
    l->onCancelled = [this](const Touch& t) { onTouchCancelled(t); };
    Engine::get().events().add(l, this);
    return l;
}

bool Layer::init() {
    setContentSize(Engine::exists() ? Engine::get().stage().visibleSize() : EngineConfig{}.designSize);
    return true;
}

}  // namespace engine
