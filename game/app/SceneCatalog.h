#pragma once
// Every scene class of the product, by class name: what the game can be started in
// (--start-scene) and what its scenes reach each other by.

#include "engine/runtime/SceneRegistry.h"

engine::SceneRegistry makeSceneCatalog();
