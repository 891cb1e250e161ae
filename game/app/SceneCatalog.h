#pragma once
// Every scene class the game can be started in (--start-scene), by class name.

#include "engine/runtime/SceneRegistry.h"

engine::SceneRegistry makeSceneCatalog();
