#pragma once
// Level 2, the workshop where the ordered piece is made, in three steps each opened by a tap
// on the step button at the upper left: casting (material poured into a heart mould), cooling
// (a fridge whose machine runs between two taps on the hint circle) and decorating (four gems
// dragged onto the piece). Each step pays a coin collection; the level-complete popup ends it.

#include <array>

#include "engine/core/Math.h"
#include "game/rewards/CoinRewards.h"
#include "game/scene_base/ActivitySkeleton.h"
#include "game/scene_base/loadAd.h"

class GamePlaySceneJewleryMaking : public loadAd {
  public:
    static engine::Scene* createScene(engine::Engine& engine);
    static GamePlaySceneJewleryMaking* create(engine::Engine& engine);
    explicit GamePlaySceneJewleryMaking(engine::Engine& engine);
    ~GamePlaySceneJewleryMaking() override;

    void onEntryFinished() override;
    bool init() override;
    // Claims the touch only when it picks up a gem, so moves and ends come only for drags.
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    void onTouchCancelled(const engine::Touch& touch) override;

    // The back and next buttons.
    void eventHandler(engine::MenuItem* sender);
    // The sequence of the current button step, run at the tap on the step button.
    void ButtonWorkingApply();
    // The sequence of the current hint step, run at the tap on the hint circle.
    void ItemWoringApply();
    void coinSystemLayer();
    void coinSystemImp();
    void ExplosionEffect(engine::Sprite* sprite);
    void CongratsPopup();

    // ---- state, read by tests
    ActivitySkeleton skeleton;
    CoinRewards rewards;
    engine::Sprite* background = nullptr;
    std::array<engine::Sprite*, 3> stepButtons{};
    engine::Vec2 stepButtonPosition;
    std::array<engine::Sprite*, 5> castingPictures{};
    std::array<engine::Vec2, 5> castingPositions{};
    engine::Sprite* fridge = nullptr;
    engine::Vec2 fridgeStart, fridgeOnScreen;
    std::array<engine::Sprite*, 5> fridgePictures{};  // children of the fridge; 2 is the door
    std::array<engine::Vec2, 5> fridgePicturePositions{};
    engine::Sprite* grid = nullptr;
    engine::Vec2 gridStart, gridOnScreen;
    std::array<engine::Sprite*, 4> gems{};
    std::array<engine::Vec2, 4> gemHomes{};
    engine::Sprite* jewelryPiece = nullptr;
    engine::Vec2 pieceStart, pieceOnScreen;
    std::array<engine::Sprite*, 4> placedGems{};  // children of the jewelry piece
    std::array<engine::Vec2, 4> placedGemPositions{};
    std::array<engine::Vec2, 3> hintPoints{};
    std::array<engine::Vec2, 4> gemTargets{};
    engine::Vec2 awayPoint;  // the hint circle during the decorating, between drags
    engine::Vec2 parkPoint;  // the hint circle after a tap on it, until its next step

    int buttonStep = 0;
    std::array<bool, 3> buttonArmed{false, false, false};
    int hintStep = 0;
    std::array<bool, 3> hintArmed{false, false, false};
    std::array<bool, 4> gemFree{false, false, false, false};
    std::array<bool, 4> gemHeld{false, false, false, false};
    int heldGem = 0;  // index into gems
    bool dropLock = false;

  private:
    void armStepButton(int step);
    void placeGem(int g);
};
