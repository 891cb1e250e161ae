#include "game/ads/exitMenuHook.h"

#include "engine/scene/Scene.h"

// Stand-in until the exit dialog is built: an empty layer, so scenes add it where the real one
// goes and the back key does nothing yet.
engine::Layer* createExitMenu(engine::Menu*, engine::Layer*) {
    engine::Layer* stand = engine::Layer::create();
    stand->setName("exitMenu stand-in");
    return stand;
}
