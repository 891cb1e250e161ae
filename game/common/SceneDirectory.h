#pragma once
// The scene classes of one engine by class name. The application fills it with its catalogues;
// scenes use it to reach their neighbours without including them.

#include <string>

#include "engine/runtime/SceneRegistry.h"

namespace engine {
class Engine;
class Scene;
}  // namespace engine

class SceneDirectory {
public:
    // Adds the classes of a catalogue.
    void add(const engine::SceneRegistry& catalogue) { scenes_.addAll(catalogue); }
    const engine::SceneRegistry& scenes() const { return scenes_; }
    // A new scene of the named class on `engine`. A name the directory does not have is logged and gives
    // an empty scene of that name, so a mistake shows as a black screen in a test rather than
    // a crash.
    engine::Scene* make(engine::Engine& engine, const std::string& className) const;

private:
    engine::SceneRegistry scenes_;
};

// A new scene of the named class, from the engine's directory.
engine::Scene* sceneNamed(engine::Engine& engine, const std::string& className);
