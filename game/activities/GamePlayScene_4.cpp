/*
 * Runs two rounds of pressing a button and getting a product. onEntryFinished arms the first
 * button; onTouchBegan accepts a tap on the armed one, disarms it and grows its product, then
 * hands over to ButtonWorkingApply. In the first round that method removes the product, pays and
 * arms the second button; in the second it shows the final picture, pays and opens the popup.
 * currentStep picks the button, the product and the ending, so it changes only between rounds.
 */
#include "game/activities/GamePlayScene_4.h"

#include <string>

#include "engine/action/Action.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/common/SceneDirectory.h"
#include "game/scene_base/SceneFactory.h"

using namespace engine::act;

namespace {

constexpr const char* kSelection = "sounds/selection.mp3";
constexpr const char* kFinalLine = "sounds/4rth-scene-machine/speaking/start.mp3";

engine::Scene* makeJewelryMaking(engine::Engine& e) {
    return sceneNamed(e, "GamePlaySceneJewleryMaking");
}
engine::Scene* makeLiquidPouring(engine::Engine& e) {
    return sceneNamed(e, "GamePlayScene_5");
}

}  // namespace

engine::Scene* GamePlayScene_4::createScene(engine::Engine& engine) {
    return createSceneOf<GamePlayScene_4>(engine, "GamePlayScene_4");
}

GamePlayScene_4* GamePlayScene_4::create(engine::Engine& engine) {
    return createLayerOf<GamePlayScene_4>(engine);
}

// rewards receives the address of skeleton, which is declared before it in the class and therefore
// constructed first.
GamePlayScene_4::GamePlayScene_4(engine::Engine& engine) : loadAd(engine), rewards(this, &skeleton) {
    buttonPositions = {engine::Vec2(297, 710), engine::Vec2(410, 698)};
    // Both products use the same spot. They do not overlap, because the first has shrunk to
    // nothing before the second button is armed.
    productPositions = {engine::Vec2(333, 336), engine::Vec2(333, 336)};
}

GamePlayScene_4::~GamePlayScene_4() = default;

bool GamePlayScene_4::init() {
    if (!Layer::init()) return false;

    ActivityLayout layout;
    layout.backAt = {400, 860};
    layout.nextAt = {540, 860};
    layout.level = 3;
    layout.exitDialog = exitMenu::create;
    // The neighbouring scenes are given as functions, so building this scene does not build them
    // too.
    layout.previous = makeJewelryMaking;
    layout.next = makeLiquidPouring;
    skeleton.build(this, layout, [this](engine::MenuItem* sender) { eventHandler(sender); });

    background = engine::Sprite::create(engine(), "Scene4/bg.png");
    background->setAnchor({0, 0});
    background->setPosition(0, 0);
    addChild(background, 0);

    // Must follow the creation of the background, which is handed to the rewards.
    coinSystemLayer();

    finalPicture = engine::Sprite::create(engine(), "Scene4/item4.png");
    finalPicture->setPosition(164, 520);
    finalPicture->setAnchor({0.5f, 0});
    // Invisible until the last step. With the anchor on the middle of an edge, it grows from that
    // edge rather than from its centre.
    finalPicture->setScale(0);
    addChild(finalPicture, 25);

    // This scene never shows the hint circle; it is part of every activity's frame.
    skeleton.addHintCircle({297, 690});

    for (int i = 0; i < 2; ++i) {
        engine::Sprite* button = engine::Sprite::create(engine(), "Scene4/btn_" + std::to_string(i) + ".png");
        button->setPosition(buttonPositions[i]);
        addChild(button, 10);
        buttons[i] = button;

        // Button pictures are numbered from 0 but product pictures from 1: round 0 uses btn_0 and
        // item1.
        engine::Sprite* product = engine::Sprite::create(engine(), "Scene4/item" + std::to_string(i + 1) + ".png");
        product->setPosition(productPositions[i]);
        // Zero scale hides the product until its button is pressed.
        product->setScale(0);
        addChild(product, 10);
        products[i] = product;

        buttonArmed[i] = false;
    }
    return true;
}

void GamePlayScene_4::onEntryFinished() {
    loadAd::onEntryFinished();
    // Both flags are still false during this half second, so early taps do nothing but sparkle.
    runAction(sequence(wait(0.5), call([this] {
                           scaleUpDown1(buttons[currentStep], 0, 0, 0);
                           buttonArmed[currentStep] = true;
                       })));
}

bool GamePlayScene_4::onTouchBegan(const engine::Touch& touch) {
    engine::Vec2 p = toNodeSpace(touch.location);
    // Comes before the tests, so a tap that hits nothing still gets its sparkle.
    skeleton.burstSparkle(touch);

    // Only the current step's button is tested, and only while it is armed: a used button is
    // disarmed before its sequence starts, so a repeated tap never runs a step twice.
    if (currentStep < 0 || currentStep > 1 || !buttonArmed[currentStep]) return false;
    engine::Sprite* button = buttons[currentStep];
    if (!button->boundingBox().contains(p)) return false;

    playEffect(kSelection);
    // Has to stay above the runAction below: that sequence runs on the same button and would be
    // stopped as well.
    button->stopAllActions();  // the pulse stops where it is
    buttonArmed[currentStep] = false;
    // Taken now and captured by value, so the delayed callback grows the product of the button
    // that was tapped.
    engine::Sprite* product = products[currentStep];
    // The product grows on its own while the button's sequence goes on waiting: the ending
    // starts 1.4 s after the tap, 0.3 s after the product is full size.
    button->runAction(sequence(wait(0.4),
                               call([product] { product->runAction(bounceInOut(scaleTo(0.7, 1.0f))); }),
                               wait(1.0), call([this] { ButtonWorkingApply(); })));
    return false;
}

// The scene never claims a touch, so moves and ends do not come here.
void GamePlayScene_4::onTouchMoved(const engine::Touch& touch) {
    (void)toNodeSpace(touch.location);
}

void GamePlayScene_4::onTouchEnded(const engine::Touch&) {}

void GamePlayScene_4::onTouchCancelled(const engine::Touch& touch) {
    onTouchEnded(touch);
}

void GamePlayScene_4::ButtonWorkingApply() {
    if (currentStep == 0) {
        // Counted from this call, the product starts to shrink at 1.5 s and is gone at 1.8 s,
        // coins come at 2.3 s and the second button is armed at 3.3 s, which is 4.7 s after the
        // tap.
        products[0]->runAction(sequence(wait(1.5), bounceInOut(scaleTo(0.3, 0.0f)), wait(0.5),
                                        call([this] { coinSystemImp(); }), wait(1.0), call([this] {
                                            // Set before the button is armed, because onTouchBegan
                                            // looks up both the flag and the button through
                                            // currentStep.
                                            currentStep = 1;
                                            scaleUpDown1(buttons[1], 0, 0, 0);
                                            buttonArmed[1] = true;
                                        })));
    } else if (currentStep == 1) {
        playEffect(kFinalLine);
        // spawn starts the growth and the sequence together, so the 3 s wait includes the 0.3 s of
        // growing and the picture stands at full size for 2.7 s. It is gone at 3.3 s, coins follow
        // at 5.2 s and the popup at 6.2 s. The second product is not shrunk and remains on the
        // scene.
        finalPicture->runAction(
            spawn(scaleTo(0.3, 1.0f),
                  sequence(wait(3.0), scaleTo(0.3, 0.0f), wait(1.5), wait(0.4),
                           call([this] { coinSystemImp(); }), wait(1.0), call([this] { CongratsPopup(); }))));
    }
}

void GamePlayScene_4::eventHandler(engine::MenuItem* sender) {
    skeleton.eventHandler(sender);
}

void GamePlayScene_4::coinSystemLayer() {
    rewards.coinSystemLayer(background);
}

void GamePlayScene_4::coinSystemImp() {
    rewards.coinSystemImp();
}

void GamePlayScene_4::ExplosionEffect(engine::Sprite* sprite) {
    rewards.ExplosionEffect(sprite);
}

void GamePlayScene_4::CongratsPopup() {
    rewards.CongratsPopup();
}
