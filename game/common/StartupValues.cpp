/*
 * Puts the launch values into the store, replacing whatever an earlier run left under the same
 * keys.
 */
#include "game/common/StartupValues.h"

#include <string>

#include "engine/store/KeyValueStore.h"
#include "game/common/Keys.h"

void writeStartupValues(engine::KeyValueStore& store) {
    store.setBool(keys::scaleY, false);
    store.setInt(keys::adData, 0);
    store.setInt(keys::totalCoins, 20);
    store.setInt(keys::currentLevel, 0);
    store.setBool(keys::soundState, true);
    store.setBool(keys::effectState, true);
    store.setBool(keys::touchState, true);
    store.setBool(keys::bannerAllowed, false);
    // Only scene_0 becomes true; i runs on to 9, so scene_1 to scene_9 become false.
    for (int i = 0; i < keys::sceneKeyCount; ++i) store.setBool(keys::scenePrefix + std::to_string(i), i == 0);
    store.setInt(keys::useCase, 2);
    store.setInt(keys::load, 5);
    store.setInt(keys::show, 1);
}
