/*
 * Shows the activity skeleton on a scene that allows banners. init fills in the layout and lets
 * the skeleton build the frame, and touches and button presses are then passed on to it.
 */
#include "game/demos/BridgeDemo.h"

#include "engine/runtime/Engine.h"
#include "engine/scene/Sprite.h"
#include "engine/store/KeyValueStore.h"
#include "game/ads/exitMenu.h"
#include "game/common/Keys.h"
#include "game/scene_base/SceneFactory.h"

engine::Scene* BridgeDemo::createScene(engine::Engine& engine) {
    return createSceneOf<BridgeDemo>(engine, "BridgeDemo");
}

BridgeDemo* BridgeDemo::create(engine::Engine& engine) { return createLayerOf<BridgeDemo>(engine); }

bool BridgeDemo::init() {
    if (!Layer::init()) return false;
    // Written before the skeleton is built, so whatever the build reads from the store already
    // finds banners allowed.
    engine().store().setBool(keys::bannerAllowed, true);
    engine::Sprite* background = engine::Sprite::create(engine(), "JewaryShop/bg.png");
    background->setAnchor({0, 0});
    addChild(background, 0);
    ActivityLayout layout;
    layout.backAt = {400, 860};
    layout.nextAt = {560, 860};
    layout.level = 1;
    layout.exitDialog = exitMenu::create;
    layout.previous = BridgeDemo::createScene;
    layout.next = BridgeDemo::createScene;
    skeleton.build(this, layout, [this](engine::MenuItem* sender) { eventHandler(sender); });
    skeleton.addHintCircle({320, 480})->setVisible(true);
    return true;
}

bool BridgeDemo::onTouchBegan(const engine::Touch& touch) {
    skeleton.burstSparkle(touch);
    // The touch only sets off the sparkle; false leaves it unclaimed.
    return false;
}

void BridgeDemo::eventHandler(engine::MenuItem* sender) { skeleton.eventHandler(sender); }
