#pragma once
// Stands where the splash scene will be: the policy scene hands over to it. It shows nothing
// and goes nowhere until the splash scene is built.

#include "game/scene_base/loadAd.h"

class SplashStandIn : public loadAd {
public:
    static engine::Scene* createScene();
    static SplashStandIn* create();
    bool init() override;
};
