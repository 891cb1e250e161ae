#include "game/app/SceneCatalog.h"

#include "game/front/Policy.h"
#include "game/front/SplashStandIn.h"
#include "game/scene_base/SkeletonDemo.h"

engine::SceneRegistry makeSceneCatalog() {
    engine::SceneRegistry r;
    r.add("Policy", Policy::createScene);
    r.add("SplashStandIn", SplashStandIn::createScene);
    r.add("SkeletonDemo", SkeletonDemo::createScene);
    return r;
}
