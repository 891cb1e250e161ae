/*
 * Builds scenes by class name through registered factories, and lists the names in sorted order.
 */
#include "engine/runtime/SceneRegistry.h"

#include "engine/scene/Scene.h"

namespace engine {

Scene* SceneRegistry::make(Engine& engine, const std::string& className) const {
    auto it = factories_.find(className);
    if (it == factories_.end()) return nullptr;
    Scene* s = it->second(engine);
    // A class name the factory set itself is kept; only the default is replaced.
    if (s && s->className() == "Scene") s->setClassName(className);
    return s;
}

std::vector<std::string> SceneRegistry::names() const {
    std::vector<std::string> out;
    for (auto& [name, f] : factories_) out.push_back(name);
    return out;
}

}  // namespace engine
