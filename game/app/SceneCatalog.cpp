/*
 * Pairs each scene class name with that class's createScene function and returns the pairs as one
 * registry. Only the functions are handed over, so no scene is built here. The SparkleApplication
 * constructor adds the result to its engine's scene directory, where launchInto looks a class up
 * by name.
 */
#include "game/app/SceneCatalog.h"

#include "game/activities/GamePlaySceneDressUp.h"
#include "game/activities/GamePlaySceneJewleryMaking.h"
#include "game/activities/GamePlaySceneJewleryShop.h"
#include "game/activities/GamePlaySceneSnapShot.h"
#include "game/activities/GamePlayScene_4.h"
#include "game/activities/GamePlayScene_5.h"
#include "game/activities/GamePlayScene_6.h"
#include "game/activities/GamePlayScene_7.h"
#include "game/front/GamePlaySceneSelection.h"
#include "game/front/MainMenu.h"
#include "game/front/Policy.h"
#include "game/front/Splash.h"

engine::SceneRegistry makeSceneCatalog() {
    engine::SceneRegistry r;
    // The string is the lookup key and the compiler does not tie it to the class, so renaming a
    // class leaves its old key in force.
    r.add("Policy", Policy::createScene);
    r.add("Splash", Splash::createScene);
    r.add("MainMenu", MainMenu::createScene);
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
