#pragma once
// Level 1, the jewelry shop where the order is taken: the design book slides in, the player
// turns a page and taps the design (a coin collection), then the customer asks for it in a
// speech bubble (a second coin collection) and the level-complete popup ends the scene.

#include <array>

#include "engine/core/Math.h"
#include "game/rewards/CoinRewards.h"
#include "game/scene_base/ActivitySkeleton.h"
#include "game/scene_base/loadAd.h"

class GamePlaySceneJewleryShop : public loadAd {
public:
    static engine::Scene* createScene(engine::Engine& engine);
    static GamePlaySceneJewleryShop* create(engine::Engine& engine);
    explicit GamePlaySceneJewleryShop(engine::Engine& engine);
    ~GamePlaySceneJewleryShop() override;

    void onEntryFinished() override;
    bool init() override;
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    void onTouchCancelled(const engine::Touch& touch) override;

    // The back and next buttons.
    void eventHandler(engine::MenuItem* sender);
    // What follows a tap on the current step's prop (0.3 s after it).
    void ButtonWorking();
    void coinSystemLayer();
    void coinSystemImp();
    void ExplosionEffect(engine::Sprite* sprite);
    void CongratsPopup();

    // ---- state, read by tests
    ActivitySkeleton skeleton;
    CoinRewards rewards;
    engine::Sprite* background = nullptr;
    std::array<engine::Sprite*, 2> propButtons{};
    std::array<engine::Vec2, 2> propPositions{};
    std::array<engine::Sprite*, 3> items{};
    std::array<engine::Vec2, 3> itemPositions{};
    std::array<engine::Sprite*, 4> pages{};
    std::array<engine::Vec2, 4> pagePositions{};
    std::array<engine::Vec2, 4> pageAnchors{};
    std::array<engine::Vec2, 2> hintPositions{};
    engine::Sprite* tick = nullptr;
    engine::Sprite* speechBubble = nullptr;
    engine::Sprite* eye = nullptr;
    int currentStep = 0;
    std::array<bool, 2> propArmed{false, false};
    bool pageTurnArmed = false;
    bool designArmed = false;
};
