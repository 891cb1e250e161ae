/*
 * Drives the coin-slot level as a chain of armed steps, each of which enables the next. After the
 * entry transition the first piece is armed, and the touch handlers drag whichever piece
 * currentPiece points at. Contact with the hint circle leads through dropCurrentPiece to
 * afterPieceIn, which arms the next piece or, after the third, the switch. The hint circle is
 * shared: it is the drop target during the drags and the touch area of the switch afterwards. The
 * tap on it calls runMachine, whose action sequence ends in the popup.
 */
#include "game/activities/GamePlayScene_6.h"

#include <string>

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/common/SceneDirectory.h"
#include "game/scene_base/SceneFactory.h"

using namespace engine::act;

namespace {

constexpr const char* kStartLine = "sounds/7th-scene-machine/speaking/start.mp3";
constexpr const char* kCoinIn = "sounds/7th-scene-machine/4-coin.mp3";
constexpr const char* kWellDone = "sounds/7th-scene-machine/expression-6th.mp3";
constexpr const char* kMachine = "sounds/7th-scene-machine/machine.mp3";
constexpr const char* kSelection = "sounds/selection.mp3";

constexpr double kReturnTime = 0.3;  // a piece let go away from the slot goes home in this time
// This and kOutputPiece are zero-based indexes into pieces, so 2 is the third piece and 4 the
// fifth.
constexpr int kLastSlotPiece = 2;    // pieces 1 to 3 go into the slot
constexpr int kOutputPiece = 4;      // piece 5 slides out of the machine

// The neighbouring scenes are made by name, so this file needs no include of their headers.
engine::Scene* makeLiquidPouring(engine::Engine& e) { return sceneNamed(e, "GamePlayScene_5"); }
engine::Scene* makeMirrorTryOn(engine::Engine& e) { return sceneNamed(e, "GamePlayScene_7"); }

}  // namespace

engine::Scene* GamePlayScene_6::createScene(engine::Engine& engine) {
    return createSceneOf<GamePlayScene_6>(engine, "GamePlayScene_6");
}

GamePlayScene_6* GamePlayScene_6::create(engine::Engine& engine) { return createLayerOf<GamePlayScene_6>(engine); }

// skeleton is declared before rewards in the class, so it is already constructed when its address
// is passed here; keep that declaration order.
GamePlayScene_6::GamePlayScene_6(engine::Engine& engine)
    : loadAd(engine),
      pieceHomes{engine::Vec2(355, 150), engine::Vec2(391, 104), engine::Vec2(305, 106), engine::Vec2(334, 400),
                 engine::Vec2(364, 508)},
      slotPlace(167, 511),
      switchPlace(362, 620),
      outputPlace(364, 264),
      rewards(this, &skeleton) {}

GamePlayScene_6::~GamePlayScene_6() = default;

bool GamePlayScene_6::init() {
    engine::logVerboseLine("log 6 1");
    if (!Layer::init()) return false;

    ActivityLayout layout;
    layout.backAt = {400, 860};
    layout.nextAt = {560, 860};
    layout.level = 5;
    layout.exitDialog = exitMenu::create;
    layout.previous = makeLiquidPouring;
    layout.next = makeMirrorTryOn;
    layout.afterExitDialog = [] { engine::logVerboseLine("log 6 2"); };
    layout.afterParticles = [] { engine::logVerboseLine("log 6 3"); };
    skeleton.build(this, layout, [this](engine::MenuItem* sender) { eventHandler(sender); });

    background = engine::Sprite::create(engine(), "Scene6/bg.png");
    background->setAnchor({0, 0});
    background->setPosition(0, 0);
    addChild(background, 0);
    engine::logVerboseLine("log 6 3a");

    // Needs the background to exist, because the coin layer is handed that pointer.
    coinSystemLayer();
    engine::logVerboseLine("log 6 4");

    skeleton.addHintCircle(slotPlace);
    engine::logVerboseLine("log 6 5");

    // Files count from 1 and the arrays from 0. The z order falls from 10 for piece 1 to 6 for
    // piece 5, so earlier pieces lie above later ones.
    for (int i = 1; i <= 5; ++i) {
        engine::Sprite* piece = engine::Sprite::create(engine(), "Scene6/item" + std::to_string(i) + ".png");
        piece->setPosition(pieceHomes[i - 1]);
        addChild(piece, 11 - i);
        pieces[i - 1] = piece;
        pieceArmed[i - 1] = false;
    }
    engine::logVerboseLine("log 6 6");
    return true;
}

void GamePlayScene_6::onEntryFinished() {
    loadAd::onEntryFinished();
    playEffect(kStartLine);
    // No piece reacts to touch until this half second has passed, since init leaves them all
    // disarmed.
    runAction(sequence(wait(0.5), call([this] {
                           scaleUpDown1(pieces[0], 0, 0, 0);
                           pieceArmed[0] = true;
                       })));
}

// Every touch bursts the sparkle, even one that hits nothing. The switch tap returns false
// although it is handled, because it needs no move or end events. Once the third piece is in,
// currentPiece stays at 2 with its armed flag off, so the first test fails and the switch test is
// reached.
bool GamePlayScene_6::onTouchBegan(const engine::Touch& touch) {
    engine::Vec2 p = toNodeSpace(touch.location);
    skeleton.burstSparkle(touch);
    engine::Sprite* hint = skeleton.hintCircle;

    if (pieceArmed[currentPiece] && pieces[currentPiece]->boundingBox().contains(p)) {
        playEffect(kSelection);
        hint->setVisible(true);
        pieceHeld[currentPiece] = true;
        return true;
    }
    if (switchArmed && hint->boundingBox().contains(p)) {
        playEffect(kSelection);
        // Disarmed before the machine starts, so a second tap cannot run it again.
        switchArmed = false;
        hint->setVisible(false);
        runMachine();
    }
    return false;
}

void GamePlayScene_6::onTouchMoved(const engine::Touch& touch) {
    if (!pieceArmed[currentPiece] || !pieceHeld[currentPiece]) return;
    engine::Sprite* piece = pieces[currentPiece];
    piece->setPosition(toNodeSpace(touch.location));
    // The drop happens on contact during the drag, without waiting for the finger to lift.
    if (piece->boundingBox().intersects(skeleton.hintCircle->boundingBox())) dropCurrentPiece();
}

// The piece stays armed on its way home, so it can be picked up again.
void GamePlayScene_6::onTouchEnded(const engine::Touch&) {
    if (!pieceArmed[currentPiece] || !pieceHeld[currentPiece]) return;
    pieceHeld[currentPiece] = false;
    pieces[currentPiece]->runAction(moveTo(kReturnTime, pieceHomes[currentPiece]));
}

// A cancelled touch counts as a release; otherwise the piece would stay held where the drag broke
// off.
void GamePlayScene_6::onTouchCancelled(const engine::Touch& touch) { onTouchEnded(touch); }

void GamePlayScene_6::dropCurrentPiece() {
    engine::Sprite* piece = pieces[currentPiece];
    // Clearing both flags makes the rest of this touch, its moves and its end, fall through the
    // guards, so the piece is not pulled out of the slot or sent home.
    pieceArmed[currentPiece] = false;
    pieceHeld[currentPiece] = false;
    skeleton.hintCircle->setVisible(false);
    // An action still running, such as the move home, would otherwise go on changing the piece at
    // the slot.
    piece->stopAllActions();
    piece->setPosition(slotPlace);
    playEffect(kCoinIn);
    // The piece shrinks for 0.7 s, the explosion fires at 1.2 s and afterPieceIn runs at 1.7 s.
    // Nothing is armed in between.
    piece->runAction(sequence(scaleTo(0.7, 0.0f), wait(0.5), call([this] { skeleton.explosion->resetSystem(); }),
                              wait(0.5), call([this] { afterPieceIn(); })));
}

// currentPiece goes 0, 1, 2 and is not advanced past 2, so the scenery piece and the output piece
// are never armed.
void GamePlayScene_6::afterPieceIn() {
    if (currentPiece == kLastSlotPiece) {
        playEffect(kWellDone);
        runAction(sequence(wait(0.5), call([this] { coinSystemImp(); }), wait(1.0), call([this] {
                               switchArmed = true;
                               skeleton.hintCircle->setPosition(switchPlace);
                               skeleton.hintCircle->setVisible(true);
                           })));
        return;
    }
    ++currentPiece;
    scaleUpDown1(pieces[currentPiece], 0, 0, 0);
    pieceArmed[currentPiece] = true;
}

// The picture starts at 0.5 s and arrives at 2.3 s, the sound stops at 2.8 s and the popup comes
// at 3.8 s. Effects are stopped before the coin collection, so that a sound it starts is not cut
// off with the machine's loop.
void GamePlayScene_6::runMachine() {
    playEffect(kMachine, true);
    pieces[kOutputPiece]->runAction(sequence(wait(0.5), moveTo(1.8, outputPlace), wait(0.5), call([this] {
                                                 stopAllEffect();
                                                 coinSystemImp();
                                             }),
                                             wait(1.0), call([this] { CongratsPopup(); })));
}

void GamePlayScene_6::eventHandler(engine::MenuItem* sender) { skeleton.eventHandler(sender); }

void GamePlayScene_6::coinSystemLayer() { rewards.coinSystemLayer(background); }

void GamePlayScene_6::coinSystemImp() { rewards.coinSystemImp(); }

void GamePlayScene_6::ExplosionEffect(engine::Sprite* sprite) { rewards.ExplosionEffect(sprite); }

void GamePlayScene_6::CongratsPopup() { rewards.CongratsPopup(); }
