#pragma once
// A small scene for looking at the rewards: the activity frame, a background and the coin
// bar. A tap in the lower half of the screen runs a coin collection, a tap in the upper half
// opens the level-complete popup. Back and next lead to fresh copies of the scene.

#include "game/rewards/CoinRewards.h"
#include "game/scene_base/ActivitySkeleton.h"
#include "game/scene_base/loadAd.h"

class RewardsDemo : public loadAd {
public:
    static engine::Scene* createScene(engine::Engine& engine);
    static RewardsDemo* create(engine::Engine& engine);
    explicit RewardsDemo(engine::Engine& engine);
    bool init() override;
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchCancelled(const engine::Touch& touch) override { onTouchEnded(touch); }
    // The back and next buttons.
    void eventHandler(engine::MenuItem* sender);

    // Taps below this height collect a coin; taps at or above it open the popup.
    static constexpr float kPopupFromY = 480;

    ActivitySkeleton skeleton;
    CoinRewards rewards;
    engine::Sprite* background = nullptr;
};
