/*
 * Pairs the class name of each demonstration scene with the function that creates it, in a
 * registry returned by value.
 */
#include "game/demos/DemoCatalog.h"

#include "game/demos/BridgeDemo.h"
#include "game/demos/RewardsDemo.h"
#include "game/demos/SkeletonDemo.h"

engine::SceneRegistry makeDemoCatalog() {
    engine::SceneRegistry r;
    r.add("SkeletonDemo", SkeletonDemo::createScene);
    r.add("BridgeDemo", BridgeDemo::createScene);
    r.add("RewardsDemo", RewardsDemo::createScene);
    return r;
}
