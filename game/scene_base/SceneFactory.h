#pragma once
// How every scene and overlay object is made: constructed (bases first), its build step run,
// and handed to the autorelease pool; no object when the build step fails.

#include <new>

#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "game/scene_base/SceneSounds.h"

namespace engine {
class Menu;
}

// Makes a T of `engine` and runs its build step; nullptr if memory is short or the build step
// fails.
template <class T>
T* createLayerOf(engine::Engine& engine) {
    T* layer = new (std::nothrow) T(engine);
    if (!layer) return nullptr;
    if (!layer->init()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Makes an overlay T for a scene (`menu`: its buttons, `layer`: the scene layer, whose engine
// the overlay shares) and runs its build step; nullptr if memory is short or the build step
// fails.
template <class T>
T* createOverlayOf(engine::Menu* menu, engine::Layer* layer) {
    T* overlay = new (std::nothrow) T(layer->engine());
    if (!overlay) return nullptr;
    if (!overlay->init(menu, layer)) {
        overlay->release();
        return nullptr;
    }
    overlay->autorelease();
    return overlay;
}

// A new scene of `engine` holding one new T as its only child, named after the class for the
// trace. When the layer cannot be built the scene stays empty (and black) rather than missing.
template <class T>
engine::Scene* createSceneOf(engine::Engine& engine, const char* className) {
    // Its sounds decode in the background while the scene is built and fades in.
    preloadSceneSounds(engine, className);
    engine::Scene* scene = engine::Scene::create(engine);
    scene->setClassName(className);
    if (T* layer = T::create(engine)) {
        scene->addChild(layer);
    } else {
        engine::log("scene %s: its layer could not be built", className);
    }
    return scene;
}
