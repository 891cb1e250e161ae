#pragma once
// Level 6, the mirror try-on: two items are dragged from the bottom of the screen onto the girl,
// where each appears as worn (a coin collection each). A tap on the girl then makes her step
// towards the mirror while her reflection fades in (a coin collection), and the level-complete
// popup ends the scene.

#include <array>

#include "engine/core/Math.h"
#include "game/rewards/CoinRewards.h"
#include "game/scene_base/ActivitySkeleton.h"
#include "game/scene_base/loadAd.h"

class GamePlayScene_7 : public loadAd {
  public:
    static engine::Scene* createScene(engine::Engine& engine);
    static GamePlayScene_7* create(engine::Engine& engine);
    explicit GamePlayScene_7(engine::Engine& engine);
    ~GamePlayScene_7() override;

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
    std::array<engine::Vec2, 2> dropPlaces;  // the hint circle's place while piece 1 / 2 is dragged
    engine::Vec2 finalHintPlace;             // once both pieces are worn
    engine::Vec2 mirrorStep;                 // where the girl moves at the end
    std::array<engine::Vec2, 2> pieceHomes;

    // ---- state, read by tests
    ActivitySkeleton skeleton;
    CoinRewards rewards;
    engine::Sprite* background = nullptr;
    engine::Sprite* girl = nullptr;
    engine::Sprite* reflection = nullptr;
    engine::Sprite* table = nullptr;
    std::array<engine::Sprite*, 2> wornPieces{};  // on the girl
    engine::Sprite* eyelids = nullptr;            // on the girl
    std::array<engine::Sprite*, 2> pieces{};      // dragged from the bottom
    int currentPiece = 0;                         // 0..1
    std::array<bool, 2> pieceArmed{};
    std::array<bool, 2> pieceHeld{};
    bool girlArmed = false;

  private:
    // The dragged piece touched the hint circle: it is worn, paid for, and play moves on.
    void wearCurrentPiece();
    // After a piece is worn: the second piece comes into play, or the girl is armed.
    void afterPieceWorn();
    // The tap on the girl: the step to the mirror, the last coin and the popup.
    void startEnding();
};
