/*
 * Builds a scene whose layer only logs one line when it initialises and schedules nothing that
 * would lead on.
 */
#include "game/front/SplashStandIn.h"

#include "engine/core/Log.h"
#include "game/scene_base/SceneFactory.h"

engine::Scene* SplashStandIn::createScene() { return createSceneOf<SplashStandIn>("SplashStandIn"); }

SplashStandIn* SplashStandIn::create() { return createLayerOf<SplashStandIn>(); }

bool SplashStandIn::init() {
    if (!Layer::init()) return false;
    engine::log("splash scene stand-in shown");
    return true;
}
