#pragma once
// A small activity-like scene for looking at the ads: the activity skeleton (buttons, band,
// hint circle, ad-loading overlay) on a scene that allows banners, as the main menu does
// before the hub. Built before any banner report it asks for a banner; built after one it
// shrinks for it. Its back and next buttons lead to fresh copies of itself.

#include "game/scene_base/ActivitySkeleton.h"
#include "game/scene_base/loadAd.h"

class BridgeDemo : public loadAd {
public:
    using loadAd::loadAd;
    static engine::Scene* createScene(engine::Engine& engine);
    static BridgeDemo* create(engine::Engine& engine);
    bool init() override;
    bool onTouchBegan(const engine::Touch& touch) override;
    void eventHandler(engine::MenuItem* sender);

    ActivitySkeleton skeleton;
};
