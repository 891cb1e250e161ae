/*
 * Plays a drag-and-pour level as a chain of timed action sequences gated by flags. A bottle can be
 * picked up only while its armed flag is set; when it meets the shared hint circle, its armed and
 * held flags are cleared and a pour sequence starts, whose last callback collects coins and moves
 * play on. currentBottle walks from 0 to 3 for the tube, then fifthArmed and bowlArmed carry the
 * bowl stages. init() has to build the sprites before onEntryFinished() starts the first sequence,
 * because the callbacks use them directly.
 */
#include "game/activities/GamePlayScene_5.h"

#include <string>

#include "engine/action/Action.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/common/SceneDirectory.h"
#include "game/scene_base/SceneFactory.h"

using namespace engine::act;

namespace {

constexpr const char* kStartLine = "sounds/6th-scene-tube/speaking/start.mp3";
constexpr const char* kLiquid = "sounds/6th-scene-tube/liquid.mp3";
constexpr const char* kPouring = "sounds/6th-scene-tube/pouring.mp3";
constexpr const char* kSelection = "sounds/selection.mp3";
constexpr const char* kPieces = "Scene5/making liqud/";
constexpr const char* kBowl = "Scene5/bowl/";

constexpr int kBottleZ = 15;
// Higher than kBottleZ, so the stream is drawn over the bottle it pours from.
constexpr int kStreamZ = 25;
constexpr double kReturnTime = 0.4;  // a bottle let go too early goes back home in this time

const engine::Vec2 kTubeStreamAt{300, 823};
const engine::Vec2 kBowlStreamAt{300, 378};
const engine::Vec2 kHintAway{-300, 480};

engine::Scene* makeTwoButtonMachine(engine::Engine& e) { return sceneNamed(e, "GamePlayScene_4"); }
engine::Scene* makeCoinSlotMachine(engine::Engine& e) { return sceneNamed(e, "GamePlayScene_6"); }

// Joins folder, stem and number into an image path: numbered(kBowl, "sItem", 3) gives
// "Scene5/bowl/sItem3.png".
std::string numbered(const char* folder, const char* stem, int n) {
    return std::string(folder) + stem + std::to_string(n) + ".png";
}

}  // namespace

engine::Scene* GamePlayScene_5::createScene(engine::Engine& engine) {
    return createSceneOf<GamePlayScene_5>(engine, "GamePlayScene_5");
}

GamePlayScene_5* GamePlayScene_5::create(engine::Engine& engine) { return createLayerOf<GamePlayScene_5>(engine); }

// Members are built in declaration order, and the class declares skeleton before rewards, so the
// skeleton already exists when its address is handed over. Keep that order.
GamePlayScene_5::GamePlayScene_5(engine::Engine& engine)
    : loadAd(engine),
      bottleHome(100, 242),
      offScreenPark(-1000, 242),
      tubePouringPlace(196, 730),
      firstCirclePlace(314, 700),
      bowlCirclePlace(302, 268),
      fifthBottleHome(526, 596),
      bowlPouringPlace(144, 504),
      mixturePlace(319, 198),
      rewards(this, &skeleton) {}

GamePlayScene_5::~GamePlayScene_5() = default;

bool GamePlayScene_5::init() {
    if (!Layer::init()) return false;

    ActivityLayout layout;
    layout.backAt = {380, 860};
    layout.nextAt = {580, 860};
    layout.level = 4;
    layout.exitDialog = exitMenu::create;
    layout.previous = makeTwoButtonMachine;
    layout.next = makeCoinSlotMachine;
    skeleton.build(this, layout, [this](engine::MenuItem* sender) { eventHandler(sender); });

    background = engine::Sprite::create(engine(), "Scene5/bg.png");
    background->setAnchor({0, 0});
    background->setPosition(0, 0);
    addChild(background, 0);

    // Passes background on to rewards, so it has to come after that sprite is created.
    coinSystemLayer();

    skeleton.addHintCircle(firstCirclePlace);

    finishedBowl = engine::Sprite::create(engine(), std::string(kBowl) + "6.png");
    finishedBowl->setPosition(306, 182);
    finishedBowl->setVisible(false);
    addChild(finishedBowl, 15);

    // The group waits off screen at x = -1000. The five layers below become its children, placed
    // in its own space, so moving the group alone brings the whole bowl in.
    mixtureGroup = engine::Sprite::create(engine(), std::string(kBowl) + "sItem1.png");
    mixtureGroup->setPosition(-1000, 226);
    addChild(mixtureGroup, 10);

    static const std::array<engine::Vec2, 4> tubeAt{engine::Vec2(317, 184), engine::Vec2(316, 447),
                                                    engine::Vec2(316, 446), engine::Vec2(316, 184)};
    for (int i = 1; i <= 5; ++i) {
        engine::Sprite* layer = engine::Sprite::create(engine(), numbered(kBowl, "sItem", i));
        layer->setPosition(271, 115);
        mixtureGroup->addChild(layer, 1);
        mixtureLayers[i - 1] = layer;

        engine::Sprite* bottle = engine::Sprite::create(engine(), numbered(kPieces, "item", i));
        bottle->setPosition(offScreenPark);
        addChild(bottle, kBottleZ);
        bottles[i - 1] = bottle;

        if (i <= 4) {
            engine::Sprite* part = engine::Sprite::create(engine(), numbered(kPieces, "exItem", i));
            part->setPosition(tubeAt[i - 1]);
            // z runs from 10 for the first part down to 7 for the fourth, so a lower-numbered part
            // covers a higher-numbered one where they overlap.
            addChild(part, 11 - i);
            tubeParts[i - 1] = part;
            bottleArmed[i - 1] = false;
        }
    }
    // The fourth layer stays transparent until startPour() fades it in during the bowl pour.
    mixtureLayers[3]->setOpacity(0);  // a fade-out of no time, applied now
    return true;
}

void GamePlayScene_5::onEntryFinished() {
    loadAd::onEntryFinished();
    playEffect(kStartLine);
    // Bottle 1 starts its half-second slide at 0.5 s and is armed at 1.0 s, so a touch can't pick
    // it up on the way in.
    runAction(sequence(wait(0.5), call([this] {
                           bottles[0]->runAction(exponentialInOut(moveTo(0.5, bottleHome)));
                       }),
                       wait(0.5), call([this] {
                           scaleUpDown1(bottles[0], 0, 0, 0);
                           bottleArmed[0] = true;
                       })));
}

bool GamePlayScene_5::onTouchBegan(const engine::Touch& touch) {
    engine::Vec2 p = toNodeSpace(touch.location);
    skeleton.burstSparkle(touch);
    engine::Sprite* hint = skeleton.hintCircle;

    // The armed flag is false during a pour, and after the fourth one currentBottle stays at 3
    // with its flag cleared. This test then fails and the touch falls through to the fifth bottle
    // and the bowl.
    if (bottleArmed[currentBottle] && bottles[currentBottle]->boundingBox().contains(p)) {
        playEffect(kSelection);
        bottleHeld[currentBottle] = true;
        hint->setVisible(true);
        return true;
    }
    if (fifthArmed && bottles[4]->boundingBox().contains(p)) {
        playEffect(kSelection);
        fifthHeld = true;
        hint->setVisible(true);
        // afterTubePour() moved the circle away; placing it over the bowl gives onTouchMoved() its
        // drop target. It stays there as the target of the closing tap.
        hint->setPosition(bowlCirclePlace);
        return true;
    }
    // The hint circle's box, not the bowl's, is what has to be tapped. bowlArmed is cleared at
    // once so that a second tap can't start the ending again.
    if (bowlArmed && hint->boundingBox().contains(p)) {
        playEffect(kSelection);
        bowlArmed = false;
        hint->setVisible(false);
        finishedBowl->setVisible(true);
        mixtureGroup->setVisible(false);
        star = engine::Sprite::create(engine(), std::string(kBowl) + "star.png");
        star->setPosition(116, 166);
        finishedBowl->addChild(star, 1);
        star->runAction(forever(sequence(scaleTo(0.8, 1.0f), scaleTo(0.8, 0.0f))));
        // Counted from the tap, coins come at 0.5 s, the burst at 1.5 s and the popup at 2.0 s.
        finishedBowl->runAction(sequence(wait(0.5), call([this] { coinSystemImp(); }), wait(1.0),
                                         call([this] { skeleton.explosion->resetSystem(); }), wait(0.5),
                                         call([this] { CongratsPopup(); })));
    }
    return false;
}

void GamePlayScene_5::onTouchMoved(const engine::Touch& touch) {
    engine::Vec2 p = toNodeSpace(touch.location);
    engine::Sprite* hint = skeleton.hintCircle;

    if (fifthArmed && fifthHeld) {
        bottles[4]->setPosition(p);
        // The drop happens as soon as the two boxes overlap, without waiting for the finger to
        // lift. It clears both flags, so later moves and the release of the same touch leave the
        // bottle to its sequence.
        if (bottles[4]->boundingBox().intersects(hint->boundingBox())) dropFifthBottle();
    }
    if (bottleArmed[currentBottle] && bottleHeld[currentBottle]) {
        bottles[currentBottle]->setPosition(p);
        if (bottles[currentBottle]->boundingBox().intersects(hint->boundingBox())) dropCurrentBottle();
    }
}

// Sends a bottle home only if it was let go before reaching the circle, since a drop clears the
// held flag. The armed flag stays set, so the bottle can be picked up again.
void GamePlayScene_5::onTouchEnded(const engine::Touch&) {
    engine::Sprite* hint = skeleton.hintCircle;
    if (bottleArmed[currentBottle] && bottleHeld[currentBottle]) {
        hint->setVisible(false);
        bottleHeld[currentBottle] = false;
        bottles[currentBottle]->runAction(moveTo(kReturnTime, bottleHome));
    }
    if (fifthArmed && fifthHeld) {
        hint->setVisible(false);
        fifthHeld = false;
        bottles[4]->runAction(moveTo(kReturnTime, fifthBottleHome));
    }
}

// Treated as a release, so an interrupted drag leaves no bottle marked as held.
void GamePlayScene_5::onTouchCancelled(const engine::Touch& touch) { onTouchEnded(touch); }

// Runs one tube pour on the bottle's own sequence. The stream starts at 0.6 s, stops at 4.6 s and
// is removed at 6.0 s, when afterTubePour() moves play on. currentBottle must not change before
// then, because startPour() reads it.
void GamePlayScene_5::dropCurrentBottle() {
    engine::Sprite* bottle = bottles[currentBottle];
    bottleArmed[currentBottle] = false;
    bottleHeld[currentBottle] = false;
    skeleton.hintCircle->setVisible(false);
    // Ends a return move still running from an earlier release, which would otherwise pull the
    // bottle off its pouring place.
    bottle->stopAllActions();
    bottle->setPosition(tubePouringPlace);
    bottle->runAction(sequence(wait(0.2), rotateTo(0.3, 32), wait(0.1), call([this] { startPour(false); }),
                               wait(4.0), call([this] {
                                   stopAllEffect();
                                   if (pourStream) pourStream->stopSystem();
                               }),
                               rotateTo(0.3, 0), exponentialInOut(moveTo(0.4, offScreenPark)),
                               rotateTo(0.3, 0), wait(0.4), call([this] {
                                   if (pourStream) pourStream->removeFromParent();
                                   pourStream = nullptr;
                                   coinSystemImp();
                                   afterTubePour();
                               })));
}

// The bowl counterpart of dropCurrentBottle(): the stream runs from 1.0 s to 6.0 s, and the bowl
// becomes tappable at 8.5 s. The liquid sound is stopped before kPouring is played, as
// stopAllEffect() would cut that off too.
void GamePlayScene_5::dropFifthBottle() {
    engine::Sprite* bottle = bottles[4];
    fifthArmed = false;
    fifthHeld = false;
    skeleton.hintCircle->setVisible(false);
    bottle->stopAllActions();
    bottle->setPosition(bowlPouringPlace);
    bottle->runAction(sequence(wait(0.5), rotateTo(0.5, 129), call([this] { startPour(true); }), wait(5.0),
                               call([this] {
                                   if (pourStream) pourStream->stopSystem();
                                   stopAllEffect();
                               }),
                               rotateTo(0.5, 0), wait(0.5), moveTo(0.5, offScreenPark),
                               call([this] { playEffect(kPouring); }), wait(1.0), call([this] {
                                   coinSystemImp();
                                   bowlArmed = true;
                                   skeleton.hintCircle->setVisible(true);
                               })));
}

void GamePlayScene_5::startPour(bool intoBowl) {
    playEffect(kLiquid, true);
    // Stream files are numbered from 1: currentBottle 2 loads p3.plist, and the bowl pour loads
    // p5.plist.
    const int n = intoBowl ? 5 : currentBottle + 1;
    pourStream = engine::ParticleSystem::create(engine(), "Partical_Plist/p" + std::to_string(n) + ".plist");
    pourStream->setPosition(intoBowl ? kBowlStreamAt : kTubeStreamAt);
    addChild(pourStream, kStreamZ);
    // The 4.8 s fade ends just inside the 5.0 s the stream is left running.
    if (intoBowl) mixtureLayers[3]->runAction(fadeIn(4.8));
}

void GamePlayScene_5::afterTubePour() {
    if (currentBottle < 3) {
        // Advance before arming: the touch handlers look only at the entry for currentBottle.
        ++currentBottle;
        engine::Sprite* bottle = bottles[currentBottle];
        bottle->runAction(exponentialInOut(moveTo(0.5, bottleHome)));
        scaleUpDown1(bottle, 0, 0, 0);
        bottleArmed[currentBottle] = true;
        return;
    }
    // Change from tube to bowl: the tube parts vanish at 0.7 s as the background starts to darken,
    // it brightens again from 1.7 s, the bowl slides in at 2.7 s and the fifth bottle follows at
    // 3.5 s. The 0.9 s darkening ends before the brightening begins, so the two tints never
    // overlap.
    runAction(sequence(
        wait(0.5), call([this] {
            skeleton.explosion->resetSystem();
            skeleton.hintCircle->setPosition(kHintAway);
        }),
        wait(0.2), call([this] {
            for (engine::Sprite* part : tubeParts) part->setVisible(false);
            background->runAction(tintTo(0.9, engine::Color3B::black()));
        }),
        wait(1.0), call([this] { background->runAction(tintTo(0.7, engine::Color3B::white())); }),
        wait(1.0), call([this] { mixtureGroup->runAction(exponentialInOut(moveTo(0.5, mixturePlace))); }),
        wait(0.8), call([this] {
            bottles[4]->runAction(exponentialInOut(moveTo(0.5, fifthBottleHome)));
            fifthArmed = true;
            scaleUpDown1(bottles[4], 0, 0, 0);
        })));
}

void GamePlayScene_5::eventHandler(engine::MenuItem* sender) { skeleton.eventHandler(sender); }

void GamePlayScene_5::coinSystemLayer() { rewards.coinSystemLayer(background); }

void GamePlayScene_5::coinSystemImp() { rewards.coinSystemImp(); }

void GamePlayScene_5::ExplosionEffect(engine::Sprite* sprite) { rewards.ExplosionEffect(sprite); }

void GamePlayScene_5::CongratsPopup() { rewards.CongratsPopup(); }
