#pragma once
// Every scene class the game can be started in (--start-scene), by class name.

#include <string>

#include "engine/runtime/SceneRegistry.h"

engine::SceneRegistry makeSceneCatalog();

// A new scene of the named class: how scenes reach their neighbours. A name the game does not
// have is logged and gives an empty scene of that name, so a mistake shows as a black screen in
// a test rather than a crash.
engine::Scene* sceneNamed(const std::string& className);
