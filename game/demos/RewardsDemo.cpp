/*
 * Shows the coin rewards on top of the activity skeleton. init builds the frame, then the
 * background that the coin layer needs, and each touch afterwards triggers one of the two reward
 * effects by its height.
 */
#include "game/demos/RewardsDemo.h"

#include "engine/input/EventDispatcher.h"
#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/scene_base/SceneFactory.h"

engine::Scene* RewardsDemo::createScene(engine::Engine& engine) {
    return createSceneOf<RewardsDemo>(engine, "RewardsDemo");
}

RewardsDemo* RewardsDemo::create(engine::Engine& engine) {
    return createLayerOf<RewardsDemo>(engine);
}

// Members are built in the order of their declaration, so skeleton already exists when rewards
// receives its address. Keep it declared first.
RewardsDemo::RewardsDemo(engine::Engine& engine) : loadAd(engine), rewards(this, &skeleton) {}

bool RewardsDemo::init() {
    if (!Layer::init()) return false;
    ActivityLayout layout;
    layout.backAt = {580, 860};
    layout.nextAt = {580, 730};
    layout.level = 1;
    layout.exitDialog = exitMenu::create;
    layout.previous = RewardsDemo::createScene;
    layout.next = RewardsDemo::createScene;
    skeleton.build(this, layout, [this](engine::MenuItem* sender) { eventHandler(sender); });

    background = engine::Sprite::create(engine(), "JewaryShop/bg.png");
    background->setAnchor({0, 0});
    background->setPosition(0, 0);
    addChild(background, 0);
    rewards.coinSystemLayer(background);
    skeleton.addHintCircle({-320, 480});
    return true;
}

bool RewardsDemo::onTouchBegan(const engine::Touch& touch) {
    skeleton.burstSparkle(touch);
    // The height is compared in the layer's own coordinates: 479 collects a coin, 480 opens the
    // popup.
    if (toNodeSpace(touch.location).y < kPopupFromY)
        rewards.coinSystemImp();
    else
        rewards.CongratsPopup();
    return false;
}

void RewardsDemo::eventHandler(engine::MenuItem* sender) {
    skeleton.eventHandler(sender);
}
