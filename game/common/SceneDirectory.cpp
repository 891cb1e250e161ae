/*
 * Creates scenes from class names, so that one scene can open another by name alone. The free
 * function looks up the directory that the engine holds as a service.
 */
#include "game/common/SceneDirectory.h"

#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Scene.h"

engine::Scene* SceneDirectory::make(engine::Engine& engine, const std::string& className) const {
    if (engine::Scene* scene = scenes_.make(engine, className)) return scene;
    engine::log("no scene class '%s'", className.c_str());
    engine::Scene* empty = engine::Scene::create(engine);
    empty->setClassName(className);
    return empty;
}

engine::Scene* sceneNamed(engine::Engine& engine, const std::string& className) {
    return engine.service<SceneDirectory>().make(engine, className);
}
