/*
 * Shows the bare activity skeleton and counts the touches that reach it. init describes the frame
 * in a layout, and the skeleton builds it and handles the buttons.
 */
#include "game/demos/SkeletonDemo.h"

#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/scene_base/SceneFactory.h"

engine::Scene* SkeletonDemo::createScene(engine::Engine& engine) {
    return createSceneOf<SkeletonDemo>(engine, "SkeletonDemo");
}

SkeletonDemo* SkeletonDemo::create(engine::Engine& engine) { return createLayerOf<SkeletonDemo>(engine); }

bool SkeletonDemo::init() {
    if (!Layer::init()) return false;
    ActivityLayout layout;
    layout.backAt = {580, 860};
    layout.nextAt = {580, 730};
    layout.level = 1;
    layout.exitDialog = exitMenu::create;
    layout.previous = SkeletonDemo::createScene;
    layout.next = SkeletonDemo::createScene;
    skeleton.build(this, layout, [this](engine::MenuItem* sender) { eventHandler(sender); });
    // The circle is switched on explicitly, since no activity here would do it later.
    engine::Sprite* hint = skeleton.addHintCircle({320, 480});
    hint->setVisible(true);
    return true;
}

bool SkeletonDemo::onTouchBegan(const engine::Touch& touch) {
    skeleton.burstSparkle(touch);
    // Counts the start of a touch, so a drag adds one however far it moves.
    ++touchesSeen;
    return false;
}

void SkeletonDemo::eventHandler(engine::MenuItem* sender) { skeleton.eventHandler(sender); }
