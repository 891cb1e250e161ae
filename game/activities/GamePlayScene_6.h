#pragma once
// Level 5, the coin-slot machine: three pieces are dragged one after another into the machine's
// slot (a coin sound each), a coin collection follows the third, then a tap on the switch runs
// the machine with a looping sound while a picture slides out of it; a second coin collection
// and the level-complete popup end the scene.

#include <array>

#include "engine/core/Math.h"
#include "game/rewards/CoinRewards.h"
#include "game/scene_base/ActivitySkeleton.h"
#include "game/scene_base/loadAd.h"

class GamePlayScene_6 : public loadAd {
public:
    static engine::Scene* createScene(engine::Engine& engine);
    static GamePlayScene_6* create(engine::Engine& engine);
    explicit GamePlayScene_6(engine::Engine& engine);
    ~GamePlayScene_6() override;

    void onEntryFinished() override;
    bool init() override;
    // Claims the touch only when it picks up a piece, so that its moves and end come here.
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    void onTouchCancelled(const engine::Touch& touch) override;

    // The back and next buttons.
    void eventHandler(engine::MenuItem* sender);
    void coinSystemLayer();
    void coinSystemImp();
    void ExplosionEffect(engine::Sprite* sprite);
    void CongratsPopup();

    // ---- fixed points
    std::array<engine::Vec2, 5> pieceHomes;
    engine::Vec2 slotPlace;
    engine::Vec2 switchPlace;
    engine::Vec2 outputPlace;

    // ---- state, read by tests
    ActivitySkeleton skeleton;
    CoinRewards rewards;
    engine::Sprite* background = nullptr;
    // Pieces 1 to 3 go into the slot, 4 is scenery, 5 slides out of the running machine.
    std::array<engine::Sprite*, 5> pieces{};
    int currentPiece = 0;  // 0..2, the piece in play
    std::array<bool, 5> pieceArmed{};
    std::array<bool, 5> pieceHeld{};
    bool switchArmed = false;

private:
    void dropCurrentPiece();
    // After a piece is in: the next piece is armed, or after the third the switch is.
    void afterPieceIn();
    void runMachine();
};
