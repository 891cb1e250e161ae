/*
 * Assembles the parts that activity scenes share and handles leaving them. build has to run first:
 * it stores the scene and layout that the other methods use, creates the buttons and leaves its
 * particle systems stopped until something resets them. A button press goes through the scene's
 * own callback to eventHandler, which silences the scene, drops the listeners and passes the
 * matching scene maker to leaveTo.
 */
#include "game/scene_base/ActivitySkeleton.h"

#include "engine/action/Action.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItemImage.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/Sprite.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/Keys.h"
#include "game/scene_base/loadAd.h"

using namespace engine::act;

namespace {

constexpr double kLeaveFade = 0.5;
constexpr int kMenuZ = 1;
constexpr int kBandZ = 20;
constexpr int kHintZ = 30;
constexpr int kTopZ = 100;

// The explosion: a burst of 500 with the settings every activity scene applies to it.
engine::ParticleSystem* makeExplosion(engine::Engine& engine) {
    engine::ParticleSystem* p = engine::ParticleSystem::createBurst(engine, 500);
    p->setRadialAccel(-460);
    p->setRadialAccelVariance(740);
    p->setSpeed(250);
    p->setSpeedVariance(445);
    p->setTangentialAccel(-460);
    // Half a second give or take half, so particles live between 0 and 1 s.
    p->setLife(0.5f);
    p->setLifeVariance(0.5f);
    p->setStartSize(70);
    p->setStartSizeVariance(30);
    p->setEndSize(50);
    p->setEndSizeVariance(30);
    p->setTexture("star.png");
    // Kept as given, beyond the usual 0..1 range; the canvas clamps where it draws.
    p->setStartColor({105, 0, 255, 0.5f});
    p->setStartColorVariance({100, 105, 0, 1});
    p->setEndColorVariance({105, 0, 255, 0.5f});
    p->setBlendFunc(engine::BlendFunc::additive());
    return p;
}

}  // namespace

engine::Sprite* addBlackBand(engine::Layer* layer) {
    engine::Sprite* band = engine::Sprite::create(layer->engine(), "black.png");
    band->setAnchor({0, 0});
    band->setScale(9.8f, 10.0f);
    // Anchored at its bottom left, so the band starts at y = 960 and extends upward from there.
    band->setPosition(0, 960);
    layer->addChild(band, kBandZ);
    return band;
}

void ActivitySkeleton::build(loadAd* scene, const ActivityLayout& layout,
                             std::function<void(engine::MenuItem*)> onButton) {
    scene_ = scene;
    // Copied because leaveTo needs the previous and next makers long after build has returned.
    layout_ = layout;
    engine::Engine& e = scene_->engine();

    engine::RenderServices::of(scene_->engine()).textures().purgeUnused();
    scene->setSceneScale(scene);

    scene->listenToTouches(true);

    backButton = engine::menuItemWithImages(scene_->engine(), "back_btn.png", "back_btn.png", onButton);
    backButton->setPosition(layout.backAt);
    nextButton = engine::menuItemWithImages(scene_->engine(), "next_btn.png", "next_btn.png", onButton);
    nextButton->setPosition(layout.nextAt);
    menu = engine::Menu::create(scene_->engine(), {backButton, nextButton});
    // With the menu at the origin, the button positions from the layout are layer coordinates.
    menu->setPosition(0, 0);
    scene->addChild(menu, kMenuZ);

    scene->loadInterAd(scene, menu);

    blackBand = addBlackBand(scene);

    // Comes after the menu, which the dialog maker takes as an argument.
    exitLayer = layout.exitDialog ? layout.exitDialog(menu, scene) : nullptr;
    if (exitLayer) scene->addChild(exitLayer, kTopZ);
    if (layout.afterExitDialog) layout.afterExitDialog();

    explosion = makeExplosion(scene_->engine());
    scene->addChild(explosion, 10);
    explosion->stopSystem();

    textureSparkle = engine::ParticleSystem::create(scene_->engine(), "particle_texture.plist");
    textureSparkle->setStartSize(20);
    textureSparkle->setStartSizeVariance(5);
    textureSparkle->setEndSize(10);
    scene->addChild(textureSparkle, 10);
    textureSparkle->stopSystem();

    touchSparkle = engine::ParticleSystem::create(scene_->engine(), "Partical_Plist/Untitled 2.plist");
    scene->addChild(touchSparkle, kTopZ);
    touchSparkle->stopSystem();

    completionSparkle = engine::ParticleSystem::create(scene_->engine(), "Partical_Plist/Untitled 1.plist");
    completionSparkle->setPosition(420, 170);
    scene->addChild(completionSparkle, 50);
    completionSparkle->stopSystem();

    popupSparkle = engine::ParticleSystem::create(scene_->engine(), "Partical_Plist/Untitled 3.plist");
    scene->addChild(popupSparkle, kTopZ);
    popupSparkle->stopSystem();
    if (layout.afterParticles) layout.afterParticles();

    engine::KeyValueStore& store = e.store();
    store.setInt(keys::kLevelSelected, layout.level);
    // Records the total as it stood when the scene was built. CoinRewards adds to kCollectedCoins
    // alone, so one collection from 20 leaves 25 there and 20 here.
    store.setInt(keys::kEarnCoin, store.getInt(keys::kCollectedCoins));
}

engine::Sprite* ActivitySkeleton::addHintCircle(engine::Vec2 at) {
    hintCircle = engine::Sprite::create(scene_->engine(), "circle.png");
    hintCircle->setPosition(at);
    hintCircle->setVisible(false);
    scene_->addChild(hintCircle, kHintZ);
    // One pulse takes 0.6 s. It is started while the circle is still hidden, so revealing it needs
    // only setVisible.
    hintCircle->runAction(forever(sequence(scaleTo(0.4, 0.6f), scaleTo(0.2, 0.9f))));
    return hintCircle;
}

void ActivitySkeleton::burstSparkle(const engine::Touch& touch) {
    if (!touchSparkle) return;
    // The touch location is converted because the sparkle is a child of the layer, which may be
    // scaled.
    touchSparkle->setPosition(scene_->toNodeSpace(touch.location));
    touchSparkle->resetSystem();
}

void ActivitySkeleton::eventHandler(engine::MenuItem* sender) {
    engine::Engine& e = scene_->engine();
    scene_->stopAllActions();
    // Comes before the selection sound, which would otherwise be stopped too.
    scene_->stopAllEffect();
    scene_->playEffect("sounds/selection.mp3");
    e.events().removeAll();
    if (coinFramesLoaded) engine::RenderServices::of(scene_->engine()).frames().removeAll();
    // A sender that is neither button gets the sound and cleanup above but no scene change.
    if (sender == backButton) leaveTo(backButton, layout_.previous);
    else if (sender == nextButton) leaveTo(nextButton, layout_.next);
}

void ActivitySkeleton::leaveTo(engine::MenuItem* pressed, const std::function<engine::Scene*(engine::Engine&)>& make) {
    engine::Engine& e = scene_->engine();
    // Keeps a second press from starting another change during the 0.5 s fade.
    pressed->setEnabled(false);
    e.events().removeAll();
    // The neighbour is built only now, at the press; a layout with no maker on this side changes
    // no scene.
    if (make) e.stage().replace(make(e), kLeaveFade);
}
