/*
 * Plays the scene as a chain of timed steps, each waiting for one tap. init builds the nodes with
 * every step disarmed, and onEntryFinished arms the first prop. From there onTouchBegan checks the
 * armed flags, clears the one that was hit and starts an action sequence whose last callback arms
 * the next target. The first prop leads through ButtonWorking to the page turn, then the design,
 * which moves currentStep to 1; the second prop leads through ButtonWorking to the popup. One hint
 * circle serves both the page turn and the design, so it is moved between them.
 */
#include "game/activities/GamePlaySceneJewleryShop.h"

#include <string>

#include "engine/action/Action.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/common/SceneDirectory.h"
#include "game/scene_base/SceneFactory.h"

using namespace engine::act;

namespace {

constexpr const char* kStartLine = "sounds/5th-scene-floor/speaking/start.mp3";
constexpr const char* kPageTurn = "sounds/3rd-scene-call/Page Turn Sounds.mp3";
constexpr const char* kDesignChosen = "sounds/3rd-scene-call/selection-on-design.mp3";
constexpr const char* kPleaseMakeThis = "sounds/3rd-scene-call/speaking-popups/plz_make_this.mp3";
// The book waits at this x before its entrance and slides back to it once the design is chosen.
constexpr float kBookAwayX = -1500;

engine::Scene* makeHub(engine::Engine& e) { return sceneNamed(e, "GamePlaySceneSelection"); }
engine::Scene* makeJewelryMaking(engine::Engine& e) { return sceneNamed(e, "GamePlaySceneJewleryMaking"); }

}  // namespace

engine::Scene* GamePlaySceneJewleryShop::createScene(engine::Engine& engine) {
    return createSceneOf<GamePlaySceneJewleryShop>(engine, "GamePlaySceneJewleryShop");
}

GamePlaySceneJewleryShop* GamePlaySceneJewleryShop::create(engine::Engine& engine) {
    return createLayerOf<GamePlaySceneJewleryShop>(engine);
}

// skeleton is declared before rewards in the class, so it is already constructed when its address
// is passed here.
GamePlaySceneJewleryShop::GamePlaySceneJewleryShop(engine::Engine& engine) : loadAd(engine), rewards(this, &skeleton) {
    propPositions = {engine::Vec2(481, 259), engine::Vec2(310, 303)};
    itemPositions = {engine::Vec2(322, 452), engine::Vec2(328, 410), engine::Vec2(298, 262)};
    // Positions inside the book, since the pages are its children. The x values alternate with the
    // anchors below: pages 1 and 3 hang from their left edge at 307, pages 2 and 4 from their
    // right edge at 303, so they lie on opposite sides of the fold.
    pagePositions = {engine::Vec2(307, 226), engine::Vec2(303, 226), engine::Vec2(307, 226), engine::Vec2(303, 226)};
    pageAnchors = {engine::Vec2(0, 0.5f), engine::Vec2(1, 0.5f), engine::Vec2(0, 0.5f), engine::Vec2(1, 0.5f)};
    hintPositions = {engine::Vec2(111, 584), engine::Vec2(174, 483)};
}

GamePlaySceneJewleryShop::~GamePlaySceneJewleryShop() = default;

bool GamePlaySceneJewleryShop::init() {
    if (!Layer::init()) return false;

    ActivityLayout layout;
    layout.backAt = {580, 860};
    layout.nextAt = {580, 730};
    layout.level = 1;
    layout.exitDialog = exitMenu::create;
    layout.previous = makeHub;
    layout.next = makeJewelryMaking;
    skeleton.build(this, layout, [this](engine::MenuItem* sender) { eventHandler(sender); });

    background = engine::Sprite::create(engine(), "JewaryShop/bg.png");
    background->setAnchor({0, 0});
    background->setPosition(0, 0);
    addChild(background, 0);

    // Needs the background, which is passed on to the rewards, so it cannot move above its
    // creation.
    coinSystemLayer();

    speechBubble = engine::Sprite::create(engine(), "JewaryShop/popup.png");
    speechBubble->setPosition(257, 551);
    speechBubble->setAnchor({0.5f, 0});
    // Only the y scale is zero, so the bubble first opens in height alone; ButtonWorking later
    // closes it with a scale of 0 on both axes.
    speechBubble->setScaleY(0);
    addChild(speechBubble, 15);

    eye = engine::Sprite::create(engine(), "JewaryShop/eye.png");
    eye->setPosition(442, 574);
    addChild(eye, 1);
    eyeBlink(eye, 0.07f);

    skeleton.addHintCircle({-320, 480});

    tick = engine::Sprite::create(engine(), "JewaryShop/tick.png");
    tick->setPosition(168, 480);
    tick->setAnchor({0, 0});
    tick->setScale(0);
    addChild(tick, 25);

    // Pictures are numbered from 1 and the arrays from 0. There are three items but two props,
    // hence the inner test.
    for (int n = 1; n <= 3; ++n) {
        engine::Sprite* item = engine::Sprite::create(engine(), "JewaryShop/item" + std::to_string(n) + ".png");
        item->setPosition(itemPositions[n - 1]);
        addChild(item, 16);
        items[n - 1] = item;
        if (n <= 2) {
            engine::Sprite* prop = engine::Sprite::create(engine(), "JewaryShop/btn_" + std::to_string(n) + ".png");
            prop->setPosition(propPositions[n - 1]);
            addChild(prop, 2);
            propButtons[n - 1] = prop;
            propArmed[n - 1] = false;
        }
    }
    pageTurnArmed = false;
    designArmed = false;

    engine::Sprite* book = items[0];
    book->setPositionX(kBookAwayX);
    // One above the other items, which are at 16, so the book covers them when it slides in.
    book->setLocalZ(17);
    // Stays hidden until the second prop is tapped and this item takes its place.
    items[1]->setVisible(false);

    for (int n = 1; n <= 4; ++n) {
        engine::Sprite* page = engine::Sprite::create(engine(), "JewaryShop/book/page" + std::to_string(n) + ".png");
        page->setPosition(pagePositions[n - 1]);
        page->setAnchor(pageAnchors[n - 1]);
        // As children of the book the pages travel with it, so only the book has to be moved.
        book->addChild(page, 4);
        pages[n - 1] = page;
    }
    return true;
}

void GamePlaySceneJewleryShop::onEntryFinished() {
    loadAd::onEntryFinished();
    playEffect(kStartLine);
    // Until this half second is over no flag is set, and a tap gives nothing but the sparkle.
    runAction(sequence(wait(0.5), call([this] {
                           propArmed[0] = true;
                           scaleUpDown1(propButtons[0], 0, 0, 0);
                       })));
}

// Tests the prop, the page turn and the design in that order. Each flag is set only from a delayed
// callback, so one tap cannot pass two of these tests even though both hint tests use the same
// circle.
bool GamePlaySceneJewleryShop::onTouchBegan(const engine::Touch& touch) {
    engine::Vec2 p = toNodeSpace(touch.location);
    skeleton.burstSparkle(touch);
    engine::Sprite* hint = skeleton.hintCircle;

    // The current step's prop.
    if (currentStep >= 0 && currentStep < 2 && propArmed[currentStep] &&
        propButtons[currentStep]->boundingBox().contains(p)) {
        engine::Sprite* prop = propButtons[currentStep];
        propArmed[currentStep] = false;
        prop->stopAllActions();
        prop->setVisible(false);
        // In step 1 the item replaces the prop at once. In step 0 it is the book, still far to the
        // left until ButtonWorking brings it in.
        items[currentStep]->setVisible(true);
        runAction(sequence(wait(0.3), call([this] { ButtonWorking(); })));
    }

    // The page turn.
    if (pageTurnArmed && hint->boundingBox().contains(p)) {
        // The test looks at the flag and the box, not at visibility, so hiding the circle alone
        // would not stop a second tap.
        pageTurnArmed = false;
        hint->setVisible(false);
        playEffect(kPageTurn);
        // The last page swings half a turn in 0.3 s, then page 2 is lifted from z 4 to 25, above
        // the other pages. The circle returns at the design 0.8 s later, 1.1 s after the tap.
        pages[3]->runAction(sequence(rotateBy(0.3, 180), call([this] { pages[1]->setLocalZ(25); }), wait(0.8),
                                     call([this, hint] {
                                         hint->setPosition(hintPositions[1]);
                                         designArmed = true;
                                         hint->setVisible(true);
                                     })));
    }

    // The design.
    if (designArmed && hint->boundingBox().contains(p)) {
        designArmed = false;
        hint->setVisible(false);
        engine::Sprite* book = items[0];
        // Counted from the tap: tick at 0.5 s, book leaves at 1.5 s, coins at 2.0 s as its slide
        // ends, second prop armed at 3.0 s. The tick and the book run their own actions, so their
        // durations do not add to these waits.
        runAction(sequence(
            wait(0.5), call([this] {
                playEffect(kDesignChosen);
                tick->runAction(scaleTo(0.3, 1.0f));
            }),
            wait(1.0), call([this, book] {
                tick->setVisible(false);
                book->runAction(exponentialInOut(moveTo(0.5, {kBookAwayX, book->position().y})));
            }),
            wait(0.5), call([this] { coinSystemImp(); }),
            wait(1.0), call([this] {
                currentStep = 1;
                scaleUpDown(propButtons[1], 0.3f, 1.1f, 1.0f);
                propArmed[1] = true;
                // Loops until the second prop is tapped; ButtonWorking silences it 0.3 s after
                // that tap.
                playEffect(kDesignChosen, true);
            })));
    }
    return false;
}

// The scene reacts to touch downs only; it never claims a touch, so moves and ends do not come here.
void GamePlaySceneJewleryShop::onTouchMoved(const engine::Touch&) {}

void GamePlaySceneJewleryShop::onTouchEnded(const engine::Touch&) {}

void GamePlaySceneJewleryShop::onTouchCancelled(const engine::Touch& touch) { onTouchEnded(touch); }

// Leaves currentStep alone: step 0 ends only when the design is tapped, so the number still means
// step 0 during the page turn.
void GamePlaySceneJewleryShop::ButtonWorking() {
    if (currentStep == 0) {
        engine::Sprite* book = items[0];
        engine::Sprite* hint = skeleton.hintCircle;
        // The book arrives after 0.9 s and the circle appears at 1.9 s. The page turn is armed in
        // the same callback, so it cannot be triggered while the book is moving.
        book->runAction(sequence(wait(0.1), exponentialInOut(moveTo(0.8, itemPositions[0])), wait(1.0),
                                 call([this, hint] {
                                     hint->setPosition(hintPositions[0]);
                                     hint->setVisible(true);
                                     pageTurnArmed = true;
                                 })));
    } else if (currentStep == 1) {
        stopAllEffect();  // ends the looping selection sound
        // The bubble opens at 0.8 s and closes from 3.8 s, the prop is back at 4.7 s, coins come
        // at 5.0 s and the popup at 6.0 s. The returned prop stays disarmed, so tapping it does
        // not restart the step.
        runAction(sequence(
            wait(0.8), call([this] {
                playEffect(kPleaseMakeThis);
                speechBubble->runAction(scaleTo(0.5, 1.0f));
            }),
            wait(3.0), call([this] { speechBubble->runAction(scaleTo(0.5, 0.0f)); }),
            wait(0.9), call([this] {
                items[1]->setVisible(false);
                propButtons[1]->setVisible(true);
            }),
            wait(0.3), call([this] { coinSystemImp(); }),
            wait(1.0), call([this] { CongratsPopup(); })));
    }
}

void GamePlaySceneJewleryShop::eventHandler(engine::MenuItem* sender) { skeleton.eventHandler(sender); }

void GamePlaySceneJewleryShop::coinSystemLayer() { rewards.coinSystemLayer(background); }

void GamePlaySceneJewleryShop::coinSystemImp() { rewards.coinSystemImp(); }

void GamePlaySceneJewleryShop::ExplosionEffect(engine::Sprite* sprite) { rewards.ExplosionEffect(sprite); }

void GamePlaySceneJewleryShop::CongratsPopup() { rewards.CongratsPopup(); }
