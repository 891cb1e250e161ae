#pragma once
// The demonstration scenes, apart from the product: the activity skeleton, the coin rewards
// and the host bridge, each on a scene of its own. The programs add them to the game's scenes
// so that --start-scene reaches them.

#include "engine/runtime/SceneRegistry.h"

engine::SceneRegistry makeDemoCatalog();
