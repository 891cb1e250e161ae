#pragma once
// Level 3, the two-button machine: the player presses the machine's two buttons in turn; each
// press makes a product pop out, which is then taken away and paid with a coin collection.
// After the second product a final picture is shown with a spoken line, and the
// level-complete popup ends the scene.

#include <array>

#include "engine/core/Math.h"
#include "game/rewards/CoinRewards.h"
#include "game/scene_base/ActivitySkeleton.h"
#include "game/scene_base/loadAd.h"

class GamePlayScene_4 : public loadAd {
  public:
    static engine::Scene* createScene(engine::Engine& engine);
    static GamePlayScene_4* create(engine::Engine& engine);
    explicit GamePlayScene_4(engine::Engine& engine);
    ~GamePlayScene_4() override;

    void onEntryFinished() override;
    bool init() override;
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    void onTouchCancelled(const engine::Touch& touch) override;

    // The back and next buttons.
    void eventHandler(engine::MenuItem* sender);
    // What follows the current step's product: it is taken away and paid (step 0), or the
    // final picture, the last payment and the popup (step 1).
    void ButtonWorkingApply();
    void coinSystemLayer();
    void coinSystemImp();
    void ExplosionEffect(engine::Sprite* sprite);
    void CongratsPopup();

    // ---- state, read by tests
    ActivitySkeleton skeleton;
    CoinRewards rewards;
    engine::Sprite* background = nullptr;
    std::array<engine::Sprite*, 2> buttons{};
    std::array<engine::Sprite*, 2> products{};
    engine::Sprite* finalPicture = nullptr;
    std::array<engine::Vec2, 2> buttonPositions{};
    std::array<engine::Vec2, 2> productPositions{};
    int currentStep = 0;
    std::array<bool, 2> buttonArmed{false, false};
};
