#include "game/app/SceneCatalog.h"

#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "game/app/SparkleApplication.h"

#include "game/activities/GamePlaySceneJewleryMaking.h"
#include "game/activities/GamePlaySceneJewleryShop.h"
#include "game/activities/GamePlayScene_4.h"
#include "game/activities/GamePlayScene_5.h"
#include "game/activities/GamePlayScene_6.h"
#include "game/activities/GamePlayScene_7.h"
#include "game/activities/GamePlaySceneDressUp.h"
#include "game/activities/GamePlaySceneSnapShot.h"
#include "game/front/GamePlaySceneSelection.h"
#include "game/front/MainMenu.h"
#include "game/front/Policy.h"
#include "game/front/Splash.h"
#include "game/rewards/RewardsDemo.h"
#include "game/scene_base/SkeletonDemo.h"
#include "game/bridge/BridgeDemo.h"

engine::SceneRegistry makeSceneCatalog() {
    engine::SceneRegistry r;
    r.add("Policy", Policy::createScene);
    r.add("Splash", Splash::createScene);
    r.add("MainMenu", MainMenu::createScene);
    r.add("SkeletonDemo", SkeletonDemo::createScene);
    r.add("BridgeDemo", BridgeDemo::createScene);
    r.add("RewardsDemo", RewardsDemo::createScene);
    r.add("GamePlaySceneJewleryShop", GamePlaySceneJewleryShop::createScene);
    r.add("GamePlaySceneJewleryMaking", GamePlaySceneJewleryMaking::createScene);
    r.add("GamePlayScene_4", GamePlayScene_4::createScene);
    r.add("GamePlayScene_5", GamePlayScene_5::createScene);
    r.add("GamePlayScene_6", GamePlayScene_6::createScene);
    r.add("GamePlayScene_7", GamePlayScene_7::createScene);
    r.add("GamePlaySceneDressUp", GamePlaySceneDressUp::createScene);
    r.add("GamePlaySceneSnapShot", GamePlaySceneSnapShot::createScene);
    r.add("GamePlaySceneSelection", GamePlaySceneSelection::createScene);
    return r;
}

engine::Scene* sceneNamed(const std::string& className) {
    if (engine::Scene* scene = SparkleApplication::scenes().make(className)) return scene;
    engine::log("no scene class '%s'", className.c_str());
    engine::Scene* empty = engine::Scene::create();
    empty->setClassName(className);
    return empty;
}
