#pragma once
// Scene classes by name, so a program can start in any scene (--start-scene) and the trace can
// name them. The game registers its classes at start-up.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

class Engine;
class Scene;

class SceneRegistry {
public:
    // Makes a scene of the engine it is given.
    using Factory = std::function<Scene*(Engine&)>;
    void add(std::string className, Factory make) { factories_[std::move(className)] = std::move(make); }
    // Adds every class of `other`; a name both have takes `other`'s factory.
    void addAll(const SceneRegistry& other) {
        for (const auto& [name, make] : other.factories_) factories_[name] = make;
    }
    bool has(const std::string& className) const { return factories_.count(className) != 0; }
    // A new scene of that class on `engine` (its class name set), or nullptr when unknown or
    // its build fails.
    Scene* make(Engine& engine, const std::string& className) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, Factory> factories_;
};

}  // namespace engine
