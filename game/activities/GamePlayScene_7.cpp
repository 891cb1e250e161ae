/*
 * Runs a dress-up level in which each dragged piece is swapped for a hidden twin already attached
 * to the girl. currentPiece and its armed and held flags decide what a drag may move, and touching
 * the hint circle starts the swap through wearCurrentPiece(). afterPieceWorn() then arms the
 * second piece or, once both are worn, the girl herself. A tap on her starts the closing sequence,
 * which ends in the popup.
 */
#include "game/activities/GamePlayScene_7.h"

#include <string>

#include "engine/action/Action.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/common/SceneDirectory.h"
#include "game/scene_base/SceneFactory.h"

using namespace engine::act;

namespace {

constexpr const char* kStartLine = "sounds/5th-scene-floor/speaking/start.mp3";
constexpr const char* kPickUp = "sounds/8th-scene/selection-7th.mp3";
constexpr const char* kSelection = "sounds/selection.mp3";

constexpr int kGirlZ = 2;
constexpr int kReflectionZ = 2;
constexpr int kTableZ = 3;
constexpr int kPieceZ = 15;
constexpr int kEyelidsZ = 3;         // on the girl, above the worn pieces
constexpr double kReturnTime = 0.4;  // a piece let go away from the circle goes home in this time

engine::Scene* makeCoinSlotMachine(engine::Engine& e) {
    return sceneNamed(e, "GamePlayScene_6");
}
engine::Scene* makeDressUp(engine::Engine& e) {
    return sceneNamed(e, "GamePlaySceneDressUp");
}

}  // namespace

engine::Scene* GamePlayScene_7::createScene(engine::Engine& engine) {
    return createSceneOf<GamePlayScene_7>(engine, "GamePlayScene_7");
}

GamePlayScene_7* GamePlayScene_7::create(engine::Engine& engine) {
    return createLayerOf<GamePlayScene_7>(engine);
}

GamePlayScene_7::GamePlayScene_7(engine::Engine& engine)
    : loadAd(engine),
      dropPlaces{engine::Vec2(480, 362), engine::Vec2(376, 482)},
      finalHintPlace(468, 653),
      mirrorStep(360, 363),
      pieceHomes{engine::Vec2(358, 72), engine::Vec2(499, 71)},
      rewards(this, &skeleton) {}

GamePlayScene_7::~GamePlayScene_7() = default;

bool GamePlayScene_7::init() {
    if (!Layer::init()) return false;

    ActivityLayout layout;
    layout.backAt = {400, 860};
    layout.nextAt = {560, 860};
    layout.level = 6;
    layout.exitDialog = exitMenu::create;
    layout.previous = makeCoinSlotMachine;
    layout.next = makeDressUp;
    skeleton.build(this, layout, [this](engine::MenuItem* sender) { eventHandler(sender); });

    background = engine::Sprite::create(engine(), "Scene7/bg.png");
    background->setAnchor({0, 0});
    background->setPosition(0, 0);
    addChild(background, 0);

    coinSystemLayer();

    skeleton.addHintCircle(dropPlaces[0]);

    girl = engine::Sprite::create(engine(), "Scene7/girl.png");
    girl->setPosition(444, 375);
    addChild(girl, kGirlZ);

    reflection = engine::Sprite::create(engine(), "Scene7/mirror girl.png");
    reflection->setPosition(111, 359);
    addChild(reflection, kReflectionZ);
    reflection->setOpacity(0);  // a fade-out of no time, applied now

    table = engine::Sprite::create(engine(), "Scene7/table.png");
    table->setPosition(320, 146);
    // One z above the girl and the reflection, so the table covers whatever part of them it
    // overlaps, while the loose pieces at kPieceZ stay in front of it.
    addChild(table, kTableZ);

    // Positions in the girl's own space. The worn sprites are her children, so they move along
    // when she steps to the mirror.
    static const std::array<engine::Vec2, 3> onGirl{engine::Vec2(265, 344), engine::Vec2(231, 500),
                                                    engine::Vec2(234, 539)};
    for (int i = 1; i <= 3; ++i) {
        engine::Sprite* worn = engine::Sprite::create(engine(), "Scene7/item" + std::to_string(i) + ".png");
        worn->setPosition(onGirl[i - 1]);
        worn->setVisible(false);
        girl->addChild(worn, i - 1);
        // The third image is the eyelids: shown from the start, raised above the worn pieces, and
        // without a loose piece to drag. The continue also keeps i - 1 = 2 from indexing the
        // two-element arrays below.
        if (i == 3) {
            eyelids = worn;
            eyelids->setVisible(true);
            eyelids->setLocalZ(kEyelidsZ);
            continue;
        }
        wornPieces[i - 1] = worn;

        engine::Sprite* piece = engine::Sprite::create(engine(), "Scene7/btn_" + std::to_string(i) + ".png");
        piece->setPosition(pieceHomes[i - 1]);
        addChild(piece, kPieceZ);
        pieces[i - 1] = piece;
        pieceArmed[i - 1] = false;
        pieceHeld[i - 1] = false;
    }
    eyeBlink(eyelids, 0.07f);
    return true;
}

void GamePlayScene_7::onEntryFinished() {
    loadAd::onEntryFinished();
    playEffect(kStartLine);
    runAction(sequence(wait(0.5), call([this] {
                           // Until this runs, 0.5 s after entry, touches make a sparkle but can't
                           // pick up a piece.
                           pieceArmed[0] = true;
                           scaleUpDown1(pieces[0], 0, 0, 0);
                       })));
}

bool GamePlayScene_7::onTouchBegan(const engine::Touch& touch) {
    engine::Vec2 p = toNodeSpace(touch.location);
    skeleton.burstSparkle(touch);
    engine::Sprite* hint = skeleton.hintCircle;

    if (pieceArmed[currentPiece] && pieces[currentPiece]->boundingBox().contains(p)) {
        playEffect(kPickUp);
        // Each piece has its own target, so the circle is moved at pick-up, before onTouchMoved()
        // tests against it: (480, 362) for the first piece, (376, 482) for the second.
        hint->setPosition(dropPlaces[currentPiece]);
        hint->setVisible(true);
        pieceHeld[currentPiece] = true;
        return true;
    }
    // The whole box of the girl takes the tap, not just the hint circle. girlArmed is set only
    // after both pieces are worn, so earlier taps on her do nothing here.
    if (girlArmed && girl->boundingBox().contains(p)) startEnding();
    return false;
}

void GamePlayScene_7::onTouchMoved(const engine::Touch& touch) {
    if (!pieceArmed[currentPiece] || !pieceHeld[currentPiece]) return;
    pieces[currentPiece]->setPosition(toNodeSpace(touch.location));
    // The piece counts as delivered as soon as the boxes overlap, even with the finger still down.
    if (pieces[currentPiece]->boundingBox().intersects(skeleton.hintCircle->boundingBox()))
        wearCurrentPiece();
}

// A delivered piece has its held flag cleared and is skipped here; one let go too early goes home
// and stays armed for another try.
void GamePlayScene_7::onTouchEnded(const engine::Touch&) {
    if (!pieceArmed[currentPiece] || !pieceHeld[currentPiece]) return;
    pieceHeld[currentPiece] = false;
    pieces[currentPiece]->runAction(moveTo(kReturnTime, pieceHomes[currentPiece]));
}

void GamePlayScene_7::onTouchCancelled(const engine::Touch& touch) {
    onTouchEnded(touch);
}

// Both flags are cleared first, so further moves of the same touch can't start a second swap. The
// worn twin replaces the loose piece at 0.3 s, coins come at 0.5 s and afterPieceWorn() runs at
// 1.5 s.
void GamePlayScene_7::wearCurrentPiece() {
    // Copied so that the delayed swap stays tied to this piece, whatever currentPiece holds by
    // then.
    const int index = currentPiece;
    pieceArmed[index] = false;
    pieceHeld[index] = false;
    skeleton.hintCircle->setVisible(false);
    // The piece keeps pulsing where it was let go until it is hidden.
    pieces[index]->runAction(sequence(wait(0.3), call([this, index] {
                                          wornPieces[index]->setVisible(true);
                                          pieces[index]->setVisible(false);
                                      }),
                                      wait(0.2), call([this] { coinSystemImp(); }), wait(1.0),
                                      call([this] { afterPieceWorn(); })));
}

// On the second call currentPiece stays at 1 with its armed flag cleared, so the piece test in
// onTouchBegan() fails and taps reach the girl.
void GamePlayScene_7::afterPieceWorn() {
    if (currentPiece == 0) {
        currentPiece = 1;
        scaleUpDown1(pieces[1], 0, 0, 0);
        pieceArmed[1] = true;
        return;
    }
    skeleton.explosion->resetSystem();
    skeleton.hintCircle->setPosition(finalHintPlace);
    skeleton.hintCircle->setVisible(true);
    girlArmed = true;
}

void GamePlayScene_7::startEnding() {
    // Cleared before the sequence starts, so tapping her again as she moves can't run the ending
    // twice.
    girlArmed = false;
    skeleton.hintCircle->setVisible(false);
    playEffect(kSelection);
    // The fade runs on the reflection itself, so the girl's sequence doesn't wait for it: it lasts
    // from 0.4 s to 2.4 s while she moves from 0.4 s to 1.4 s. Coins come at 1.9 s, the burst at
    // 3.1 s and the popup at 3.6 s, well after the reflection is fully visible.
    girl->runAction(sequence(wait(0.4), call([this] { reflection->runAction(fadeIn(2.0)); }),
                             moveTo(1.0, mirrorStep), wait(0.5), call([this] { coinSystemImp(); }), wait(1.2),
                             call([this] { skeleton.explosion->resetSystem(); }), wait(0.5),
                             call([this] { CongratsPopup(); })));
}

void GamePlayScene_7::eventHandler(engine::MenuItem* sender) {
    skeleton.eventHandler(sender);
}

void GamePlayScene_7::coinSystemLayer() {
    rewards.coinSystemLayer(background);
}

void GamePlayScene_7::coinSystemImp() {
    rewards.coinSystemImp();
}

void GamePlayScene_7::ExplosionEffect(engine::Sprite* sprite) {
    rewards.ExplosionEffect(sprite);
}

void GamePlayScene_7::CongratsPopup() {
    rewards.CongratsPopup();
}
