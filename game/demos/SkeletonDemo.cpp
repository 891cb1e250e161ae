#include "game/demos/SkeletonDemo.h"

#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/scene_base/SceneFactory.h"

engine::Scene* SkeletonDemo::createScene() { return createSceneOf<SkeletonDemo>("SkeletonDemo"); }

SkeletonDemo* SkeletonDemo::create() { return createLayerOf<SkeletonDemo>(); }

bool SkeletonDemo::init() {
    if (!Layer::init()) return false;
    ActivityLayout layout;
    layout.backAt = {580, 860};
    layout.nextAt = {580, 730};
    layout.level = 1;
    layout.exitDialog = exitMenu::create;
    layout.previous = [](engine::Engine&) { return SkeletonDemo::createScene(); };
    layout.next = [](engine::Engine&) { return SkeletonDemo::createScene(); };
    skeleton.build(this, layout, [this](engine::MenuItem* sender) { eventHandler(sender); });
    engine::Sprite* hint = skeleton.addHintCircle({320, 480});
    hint->setVisible(true);
    return true;
}

bool SkeletonDemo::onTouchBegan(const engine::Touch& touch) {
    skeleton.burstSparkle(touch);
    ++touchesSeen;
    return false;
}

void SkeletonDemo::eventHandler(engine::MenuItem* sender) { skeleton.eventHandler(sender); }
