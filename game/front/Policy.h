#pragma once
// The first scene of every launch: it shows nothing, writes the launch values of the store and,
// 0.1 s after it is shown, fades to the splash scene.

#include "game/scene_base/loadAd.h"

class Policy : public loadAd {
public:
    using loadAd::loadAd;
    static engine::Scene* createScene(engine::Engine& engine);
    static Policy* create(engine::Engine& engine);
    bool init() override;
    void onEntryFinished() override;
};
