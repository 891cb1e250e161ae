#pragma once
// A small scene on the activity skeleton: buttons, band, hint circle and sparkle, with no
// activity of its own. Its back and next buttons lead to fresh copies of itself. Used to look
// at the skeleton and to test it.

#include "game/scene_base/ActivitySkeleton.h"
#include "game/scene_base/loadAd.h"

class SkeletonDemo : public loadAd {
public:
    using loadAd::loadAd;
    static engine::Scene* createScene(engine::Engine& engine);
    static SkeletonDemo* create(engine::Engine& engine);
    bool init() override;
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchCancelled(const engine::Touch& touch) override { onTouchEnded(touch); }
    void eventHandler(engine::MenuItem* sender);

    ActivitySkeleton skeleton;
    int touchesSeen = 0;
};
