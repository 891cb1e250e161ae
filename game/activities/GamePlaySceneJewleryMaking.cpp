/*
 * Runs a jewellery-making activity in three stages: casting, cooling and decorating. A tap on the
 * armed step button calls ButtonWorkingApply, which slides the props in; for the first two stages
 * it then arms the hint circle, whose tap calls ItemWoringApply to play the stage and arm the next
 * button. The cooling stage uses two hint taps. In the last stage gems are dragged onto the piece,
 * and the fourth one placed triggers coins and the congratulations. buttonStep and hintStep say
 * which target counts, and the armed and free flags say whether it counts yet, so both must change
 * together.
 */
#include "game/activities/GamePlaySceneJewleryMaking.h"

#include <string>

#include "engine/action/Action.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "game/activities/GamePlaySceneJewleryShop.h"
#include "game/ads/exitMenu.h"
#include "game/common/SceneDirectory.h"
#include "game/scene_base/SceneFactory.h"

using namespace engine::act;

namespace {

constexpr const char* kSelection = "sounds/selection.mp3";
constexpr const char* kGemPicked = "sounds/4rth-scene-machine/selection-set.mp3";
constexpr const char* kPouring = "sounds/4rth-scene-machine/materail-drop-in-heart.mp3";
constexpr const char* kMachine = "sounds/4rth-scene-machine/machine-sound.mp3";
constexpr const char* kDoorClosed = "sounds/4rth-scene-machine/expression.mp3";
constexpr const char* kFridgeFrames = "JewMaking/frige/";
constexpr const char* kCooledMould = "JewMaking/frige/item3.png";

// Draw order in the layer: step buttons lie under the sliding props, loose gems above the props,
// and a picked-up gem above the other gems.
constexpr int kPropZ = 14;
constexpr int kStepButtonZ = 10;
constexpr int kGemShownZ = 25;
constexpr int kGemHeldZ = 30;
// The door is opened and closed by scaling its width between this value and 1; its height is left
// alone.
constexpr float kDoorClosedScaleX = 0.2f;
constexpr float kOffLeftX = -1000;
constexpr float kOffRightX = 1400;

// These two functions are handed to the skeleton as the previous and next destinations, so they
// must keep the same signature.
engine::Scene* makeShop(engine::Engine& e) {
    return GamePlaySceneJewleryShop::createScene(e);
}
engine::Scene* makeMachine(engine::Engine& e) {
    return sceneNamed(e, "GamePlayScene_4");
}

// A move with the bounce-in-out easing every prop of this scene slides with.
engine::TimedAction* bounceTo(double seconds, engine::Vec2 p) {
    return bounceInOut(moveTo(seconds, p));
}

}  // namespace

engine::Scene* GamePlaySceneJewleryMaking::createScene(engine::Engine& engine) {
    return createSceneOf<GamePlaySceneJewleryMaking>(engine, "GamePlaySceneJewleryMaking");
}

GamePlaySceneJewleryMaking* GamePlaySceneJewleryMaking::create(engine::Engine& engine) {
    return createLayerOf<GamePlaySceneJewleryMaking>(engine);
}

GamePlaySceneJewleryMaking::GamePlaySceneJewleryMaking(engine::Engine& engine)
    : loadAd(engine), rewards(this, &skeleton) {
    // Shared by all three step buttons, which works because one is hidden before the next is
    // shown.
    stepButtonPosition = {92, 710};
    // The first and last entries are equal, so the filled mould can replace the empty one without
    // a jump. The third is the container's place on screen, and ButtonWorkingApply repeats it as a
    // literal; change both together.
    castingPositions = {engine::Vec2(332, 184), engine::Vec2(331, 213), engine::Vec2(129, 482),
                        engine::Vec2(235, 495), engine::Vec2(332, 184)};
    // Start and on-screen points share their y, here and for the grid and the piece, so these
    // props slide in horizontally.
    fridgeStart = {-1000, 384};
    fridgeOnScreen = {297, 384};
    // Relative to the fridge, whose children these pictures are, so they travel with it.
    fridgePicturePositions = {engine::Vec2(214, 334), engine::Vec2(431, 395), engine::Vec2(128, 97),
                              engine::Vec2(200, 99), engine::Vec2(246, 102)};
    gridStart = {1300, 465};
    gridOnScreen = {556, 465};
    // Layer coordinates. A gem that is let go before it reaches its target slides back here.
    gemHomes = {engine::Vec2(554, 260), engine::Vec2(550, 387), engine::Vec2(546, 510),
                engine::Vec2(551, 640)};
    pieceStart = {-1000, 360};
    pieceOnScreen = {236, 360};
    // Relative to the jewellery piece, unlike gemTargets, which marks the drop places in layer
    // coordinates. Moving pieceOnScreen means adjusting gemTargets too.
    placedGemPositions = {engine::Vec2(210, 511), engine::Vec2(96, 494), engine::Vec2(324, 494),
                          engine::Vec2(216, 318)};
    // One point per hint step: the pour, the fridge door when closed, and the door when open.
    hintPoints = {engine::Vec2(182, 528), engine::Vec2(425, 484), engine::Vec2(142, 398)};
    gemTargets = {engine::Vec2(236, 468), engine::Vec2(123, 505), engine::Vec2(367, 502),
                  engine::Vec2(250, 326)};
    // The circle waits here between gems. It must be well away from the play area, because its box
    // is also the drop target.
    awayPoint = {-300, 326};
    parkPoint = {-400, 100};
}

GamePlaySceneJewleryMaking::~GamePlaySceneJewleryMaking() = default;

bool GamePlaySceneJewleryMaking::init() {
    if (!Layer::init()) return false;

    ActivityLayout layout;
    layout.backAt = {480, 860};
    layout.nextAt = {580, 860};
    layout.level = 2;
    layout.exitDialog = exitMenu::create;
    layout.previous = makeShop;
    layout.next = makeMachine;
    // Home, back and next presses arrive through this callback and go straight back to the
    // skeleton, which knows the layout.
    skeleton.build(this, layout, [this](engine::MenuItem* sender) { eventHandler(sender); });

    background = engine::Sprite::create(engine(), "JewMaking/bg.png");
    background->setAnchor({0, 0});
    background->setPosition(0, 0);
    addChild(background, 0);

    // Passes the background on to the rewards object, so it has to follow the background's
    // creation.
    coinSystemLayer();

    // Already stands at the first hint point, which is why the casting stage later shows it
    // without moving it.
    skeleton.addHintCircle(hintPoints[0]);

    fridge = engine::Sprite::create(engine(), "JewMaking/frige/bg.png");
    fridge->setPosition(fridgeStart);
    addChild(fridge, kPropZ);

    jewelryPiece = engine::Sprite::create(engine(), "JewMaking/decor/dammy.png");
    jewelryPiece->setPosition(pieceStart);
    addChild(jewelryPiece, kPropZ);

    grid = engine::Sprite::create(engine(), "JewMaking/decor/gride.png");
    grid->setPosition(gridStart);
    addChild(grid, kPropZ);

    // One loop fills arrays of different lengths: five casting and fridge pictures, four gems with
    // their placed twins, and three step buttons. Round 4, for instance, creates no button, and
    // round 5 creates neither a button nor a gem.
    for (int n = 1; n <= 5; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        const std::string num = std::to_string(n);
        if (n <= 3) {
            engine::Sprite* button =
                engine::Sprite::create(engine(), "JewMaking/making/btn_" + std::to_string(n - 1) + ".png");
            button->setPosition(stepButtonPosition);
            button->setVisible(false);
            addChild(button, kStepButtonZ);
            stepButtons[i] = button;
            buttonArmed[i] = false;
            hintArmed[i] = false;
        }

        engine::Sprite* casting = engine::Sprite::create(engine(), "JewMaking/making/mItem" + num + ".png");
        casting->setPosition(castingPositions[i]);
        // Later pictures lie above earlier ones, from z 2 to z 6, so the filled mould covers the
        // empty one.
        addChild(casting, n + 1);
        castingPictures[i] = casting;

        engine::Sprite* inFridge = engine::Sprite::create(engine(), "JewMaking/frige/item_m" + num + ".png");
        inFridge->setPosition(fridgePicturePositions[i]);
        inFridge->setVisible(false);
        fridge->addChild(inFridge, 1);
        fridgePictures[i] = inFridge;

        if (n <= 4) {
            engine::Sprite* placed = engine::Sprite::create(engine(), "JewMaking/decor/aItem" + num + ".png");
            placed->setPosition(placedGemPositions[i]);
            placed->setVisible(false);
            jewelryPiece->addChild(placed, n + 1);
            placedGems[i] = placed;

            engine::Sprite* gem = engine::Sprite::create(engine(), "JewMaking/decor/gItem" + num + ".png");
            gem->setPosition(gemHomes[i]);
            gem->setVisible(false);
            addChild(gem, n + 1);
            gems[i] = gem;
            // Gems are created hidden and cannot be picked up until the decorating stage frees
            // them.
            gemFree[i] = false;
            gemHeld[i] = false;
        }
    }
    dropLock = false;

    // The start states: the empty mould, the container off to the left, the pour not grown
    // yet, the finished mould hidden and the fridge door closed.
    castingPictures[1]->setOpacity(0);  // a fade-out of no time, applied now
    // Changes x alone; the y from castingPositions remains, so the container later slides in
    // level.
    castingPictures[2]->setPositionX(kOffLeftX);
    // Fixes this corner while the pour scales from 0 to full size, so it grows out of one point
    // instead of from its middle.
    castingPictures[3]->setAnchor({0, 1});
    castingPictures[3]->setScale(0);
    castingPictures[4]->setVisible(false);
    fridgePictures[0]->setVisible(true);
    fridgePictures[1]->setVisible(true);
    // Fixes the right edge, so the door seems to swing on a hinge there when its width changes.
    fridgePictures[1]->setAnchor({1, 0.5f});
    fridgePictures[1]->setScale(kDoorClosedScaleX, 1);
    return true;
}

void GamePlaySceneJewleryMaking::onEntryFinished() {
    loadAd::onEntryFinished();
    // buttonStep is read when the wait is over, not when the sequence is built.
    runAction(sequence(wait(0.5), call([this] { armStepButton(buttonStep); })));
}

// Shows a step button and makes it tappable. Steps outside 0 to 2 are ignored. The caller must
// also set buttonStep to the same step, because onTouchBegan tests just that one button.
void GamePlaySceneJewleryMaking::armStepButton(int step) {
    if (step < 0 || step > 2) return;
    engine::Sprite* button = stepButtons[static_cast<size_t>(step)];
    button->setVisible(true);
    scaleUpDown1(button, 0, 0, 0);
    buttonArmed[static_cast<size_t>(step)] = true;
}

// Tests the step button, then the hint circle, then the gems, and returns true only when a gem is
// picked up. There is no early return after the first two, but whatever they start is armed after
// a wait, so one touch cannot run through two stages.
bool GamePlaySceneJewleryMaking::onTouchBegan(const engine::Touch& touch) {
    const engine::Vec2 p = toNodeSpace(touch.location);
    skeleton.burstSparkle(touch);
    engine::Sprite* hint = skeleton.hintCircle;

    // The current step button.
    if (buttonStep >= 0 && buttonStep <= 2) {
        const size_t b = static_cast<size_t>(buttonStep);
        if (buttonArmed[b] && stepButtons[b]->boundingBox().contains(p)) {
            playEffect(kSelection);
            // Disarmed before the work starts, so a second tap during the animation does not start
            // the stage twice.
            buttonArmed[b] = false;
            stepButtons[b]->stopAllActions();
            stepButtons[b]->setVisible(false);
            ButtonWorkingApply();
        }
    }

    // The hint circle of the current hint step; parked off the screen once tapped.
    if (hintStep >= 0 && hintStep <= 2) {
        const size_t h = static_cast<size_t>(hintStep);
        if (hintArmed[h] && hint->boundingBox().contains(p)) {
            playEffect(kSelection);
            hintArmed[h] = false;
            hint->setPosition(parkPoint);
            ItemWoringApply();
        }
    }

    // A free gem: picked up, drawn above the others, and its place on the piece marked.
    for (size_t g = 0; g < gems.size(); ++g) {
        // If two free gems overlap at the touch point, the one with the lower index is taken.
        if (!gemFree[g] || !gems[g]->boundingBox().contains(p)) continue;
        playEffect(kGemPicked);
        // Stays set after the gem is released; gemHeld tells whether it is really in hand.
        heldGem = static_cast<int>(g);
        gems[g]->setLocalZ(kGemHeldZ);
        // The circle both shows the player where the gem belongs and serves as the box that
        // onTouchMoved tests against.
        hint->setPosition(gemTargets[g]);
        gemHeld[g] = true;
        return true;
    }
    return false;
}

// Moves the held gem with the finger. While dropLock is set, during the placing of another gem, it
// does not follow.
void GamePlaySceneJewleryMaking::onTouchMoved(const engine::Touch& touch) {
    if (heldGem < 0 || heldGem > 3) return;
    const size_t g = static_cast<size_t>(heldGem);
    if (!gemFree[g] || !gemHeld[g] || dropLock) return;
    engine::Sprite* gem = gems[g];
    gem->setPosition(toNodeSpace(touch.location));
    // Touching boxes are enough, so the gem snaps in before it is exactly centred. placeGem clears
    // its flags, and later moves of the same touch end at the check above.
    if (gem->boundingBox().intersects(skeleton.hintCircle->boundingBox())) placeGem(heldGem);
}

// Swaps the loose gem for its twin on the piece and then looks for remaining gems. The index must
// be 0 to 3, which the caller has checked. The twin appears after 0.2 seconds and dragging is
// unlocked after about 0.4.
void GamePlaySceneJewleryMaking::placeGem(int index) {
    const size_t g = static_cast<size_t>(index);
    dropLock = true;
    // Cleared now so that the scan below does not count this gem as still to be placed, and so
    // that lifting the finger does not send it home.
    gemFree[g] = false;
    gemHeld[g] = false;
    skeleton.hintCircle->setPosition(awayPoint);
    engine::Sprite* gem = gems[g];
    gem->runAction(sequence(wait(0.2), call([this, g, gem] {
                                placedGems[g]->setVisible(true);
                                gem->runAction(fadeOut(0.1));
                            }),
                            wait(0.2), call([this] {
                                for (bool free : gemFree)
                                    if (free) {
                                        // Reached while at least one gem is left. After the last
                                        // one the lock stays on and the reward sequence starts
                                        // instead.
                                        dropLock = false;
                                        return;
                                    }
                                // The coins come one second after the last gem has settled and the
                                // popup half a second later, so the two do not start together.
                                runAction(sequence(wait(1.0), call([this] { coinSystemImp(); }), wait(0.5),
                                                   call([this] { CongratsPopup(); })));
                            })));
}

// Handles a gem let go short of its target. A gem that was just placed is no longer free or held,
// so it is left alone.
void GamePlaySceneJewleryMaking::onTouchEnded(const engine::Touch&) {
    if (heldGem < 0 || heldGem > 3) return;
    const size_t g = static_cast<size_t>(heldGem);
    if (!gemFree[g] || !gemHeld[g]) return;
    gemHeld[g] = false;
    skeleton.hintCircle->setPosition(awayPoint);
    // The gem remains free, so it can be picked up for another try.
    gems[g]->runAction(bounceTo(0.3, gemHomes[g]));
}

// An interrupted touch counts as a release; otherwise the gem would stay where the finger left it.
void GamePlaySceneJewleryMaking::onTouchCancelled(const engine::Touch& touch) {
    onTouchEnded(touch);
}

// Plays the opening of the current stage. The calls start actions on other sprites and return at
// once, so each following wait has to be at least as long as the movement it covers.
void GamePlaySceneJewleryMaking::ButtonWorkingApply() {
    engine::Sprite* hint = skeleton.hintCircle;
    if (buttonStep == 0) {
        // Casting: the container slides in and tilts; the hint circle then marks the pour.
        engine::Sprite* container = castingPictures[2];
        // The slide takes 0.6 seconds inside a 0.7 wait and the tilt 0.5 inside another 0.7, so
        // the circle appears after 1.8 seconds in all.
        runAction(sequence(wait(0.4), call([container] {
                               container->runAction(bounceTo(0.6, {129, 482}));
                           }),
                           wait(0.7),
                           call([container] { container->runAction(bounceInOut(rotateBy(0.5, 33))); }),
                           wait(0.7), call([this, hint] {
                               hint->setVisible(true);
                               hintArmed[0] = true;
                           })));
    } else if (buttonStep == 1) {
        // Cooling: the fridge slides in; the hint circle marks its door.
        runAction(sequence(wait(0.4), call([this] { fridge->runAction(bounceTo(0.6, fridgeOnScreen)); }),
                           wait(0.9), call([this, hint] {
                               // hintStep advances here, once the fridge has arrived, and together
                               // with hintArmed. The circle was parked by the previous tap, so it
                               // has to be moved back as well.
                               hintStep = 1;
                               hint->setPosition(hintPoints[1]);
                               hint->setVisible(true);
                               hintArmed[1] = true;
                           })));
    } else if (buttonStep == 2) {
        // Decorating: the grid and the piece slide in, then the gems can be picked up.
        runAction(sequence(wait(0.4), call([this] {
                               grid->runAction(bounceTo(0.6, gridOnScreen));
                               jewelryPiece->runAction(bounceTo(0.6, pieceOnScreen));
                           }),
                           wait(0.61), call([this] {
                               // Frees all four gems at once; the player may place them in any
                               // order.
                               for (size_t g = 0; g < gems.size(); ++g) {
                                   gems[g]->setVisible(true);
                                   gems[g]->setLocalZ(kGemShownZ);
                                   scaleUpDown1(gems[g], 0, 0, 0);
                                   gemFree[g] = true;
                               }
                               // Runs 0.61 seconds after the slides of 0.6 began. A shorter wait
                               // would let this stop the grid and the piece before they reach
                               // their places.
                               jewelryPiece->stopAllActions();
                               grid->stopAllActions();
                               jewelryPiece->setScale(1);
                               grid->setScale(1);
                           })));
    }
}

// Plays what follows a tap on the hint circle and then arms the next target: the cooling button,
// the second door tap or the decorating button. As in ButtonWorkingApply, the waits must outlast
// the movements they follow.
void GamePlaySceneJewleryMaking::ItemWoringApply() {
    engine::Sprite* hint = skeleton.hintCircle;
    engine::Sprite* door = fridgePictures[1];
    if (hintStep == 0) {
        // The pour into the heart mould, then the container and the filled mould leave.
        engine::Sprite* mould = castingPictures[1];
        engine::Sprite* container = castingPictures[2];
        engine::Sprite* pour = castingPictures[3];
        engine::Sprite* filled = castingPictures[4];
        // The mould's fade of 2.0 seconds is the longest part of the pour and fits in the 3.0
        // wait. From the tap to the next button it takes 0.3 + 3.0 + 0.7 + 0.4 + 1.0 = 5.4
        // seconds.
        runAction(sequence(wait(0.3), call([this, pour, mould] {
                               playEffect(kPouring);
                               pour->runAction(bounceInOut(scaleTo(0.8, 1.0f)));
                               mould->runAction(fadeIn(2.0));
                           }),
                           wait(3.0), call([pour, container] {
                               pour->setVisible(false);
                               container->runAction(bounceTo(0.5, {-800, container->position().y}));
                           }),
                           wait(0.7), call([this, mould, filled] {
                               // Both layers of the empty mould are hidden in the same call that
                               // shows the filled one, so the exchange is not visible before it
                               // slides away.
                               castingPictures[0]->setVisible(false);
                               mould->setVisible(false);
                               filled->setVisible(true);
                               filled->runAction(bounceTo(0.5, {kOffRightX, filled->position().y}));
                           }),
                           wait(0.4), call([this] { coinSystemImp(); }), wait(1.0), call([this] {
                               // Set before arming, so that the button shown is the one
                               // onTouchBegan tests.
                               buttonStep = 1;
                               armStepButton(1);
                           })));
    } else if (hintStep == 1) {
        // The door opens and the machine inside runs for a while with its sound looping.
        runAction(sequence(wait(0.4),
                           call([door] { door->runAction(bounceInOut(scaleTo(1.0, 1.0f, door->scaleY()))); }),
                           wait(1.1), call([this] {
                               // These pictures stayed hidden while the door was closed, and
                               // appear 1.1 seconds after it starts its one-second opening.
                               for (size_t i = 2; i < 5; ++i) fridgePictures[i]->setVisible(true);
                               playAnimation(fridgePictures[4], 5, kFridgeFrames, 1.5f, 1, false);
                               playEffect(kMachine, true);
                           }),
                           wait(3.2), call([this, hint] {
                               // Ends the looping machine sound, which would otherwise go on into
                               // the next step. Other effects playing at that moment stop too.
                               stopAllEffect();
                               hintStep = 2;
                               hint->setPosition(hintPoints[2]);
                               hint->setVisible(true);
                               hintArmed[2] = true;
                               // The picture changes while the door is still open, so the player
                               // sees the cooled mould before closing it.
                               fridgePictures[0]->setImageFile(kCooledMould);
                           })));
    } else if (hintStep == 2) {
        // The door closes, the cooling pays, and the fridge leaves.
        runAction(sequence(wait(0.4), call([this, door] {
                               // The closing takes 1.0 second and the coins follow after 1.3, so
                               // the reward comes when the door is shut.
                               door->runAction(bounceInOut(scaleTo(1.0, kDoorClosedScaleX, door->scaleY())));
                               playEffect(kDoorClosed);
                           }),
                           wait(1.3), call([this] { coinSystemImp(); }), wait(0.8), call([this] {
                               fridge->runAction(bounceTo(0.5, {kOffRightX, fridge->position().y}));
                           }),
                           wait(0.8), call([this] {
                               // Comes 0.8 seconds after the fridge begins its half-second exit,
                               // so the fridge has gone before the decorating button appears.
                               buttonStep = 2;
                               armStepButton(2);
                           })));
    }
}

void GamePlaySceneJewleryMaking::eventHandler(engine::MenuItem* sender) {
    skeleton.eventHandler(sender);
}

void GamePlaySceneJewleryMaking::coinSystemLayer() {
    rewards.coinSystemLayer(background);
}

// Called once per stage: after the pour, after the cooling and after the last gem.
void GamePlaySceneJewleryMaking::coinSystemImp() {
    rewards.coinSystemImp();
}

void GamePlaySceneJewleryMaking::ExplosionEffect(engine::Sprite* sprite) {
    rewards.ExplosionEffect(sprite);
}

// Reached from placeGem once no free gem is left, as the end of the activity.
void GamePlaySceneJewleryMaking::CongratsPopup() {
    rewards.CongratsPopup();
}
