/*
 * Builds a labelled placeholder scene with an optional button that leads on, and supplies it when
 * a named scene cannot be made. sceneOrStandIn asks the application's scene registry first and
 * falls back to createScene. Pressing the button reaches eventHandler, which makes the next scene
 * and fades to it.
 */
#include "game/front/StandInScene.h"

#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItemImage.h"
#include "engine/scene/RenderServices.h"
#include "game/app/SparkleApplication.h"

namespace {
constexpr const char* kFont = "fonts/ARLRDBD_0.TTF";
constexpr double kFade = 0.5;
}  // namespace

engine::Scene* StandInScene::createScene(const std::string& className, const std::string& title, SceneMaker onward,
                                         const std::string& onwardLabel) {
    engine::Scene* scene = engine::Scene::create();
    scene->setClassName(className + "StandIn");
    auto* layer = new StandInScene(title, std::move(onward), onwardLabel);
    // The new layer starts with one reference held here. On success autorelease gives it up later
    // and the scene keeps the layer; on failure release drops it now and the scene is returned
    // empty.
    if (layer->init()) {
        layer->autorelease();
        scene->addChild(layer);
    } else {
        layer->release();
    }
    return scene;
}

StandInScene::StandInScene(std::string title, SceneMaker onward, std::string onwardLabel)
    : title_(std::move(title)), onward_(std::move(onward)), onwardLabel_(std::move(onwardLabel)) {}

bool StandInScene::init() {
    if (!Layer::init()) return false;
    engine::RenderServices::get().textures().purgeUnused();
    engine::log("stand-in scene shown: %s", title_.c_str());
    if (engine::Label* label = engine::Label::create(title_, kFont, 36)) {
        label->setPosition(320, 600);
        addChild(label);
    }
    if (onward_) {
        engine::MenuItem* go =
            engine::menuItemWithImages("next_btn.png", "next_btn.png", [this](engine::MenuItem* s) { eventHandler(s); });
        go->setPosition(320, 400);
        addChild(engine::Menu::create({go}), 1);
        if (engine::Label* hint = engine::Label::create(onwardLabel_, kFont, 24)) {
            hint->setPosition(320, 320);
            addChild(hint);
        }
    }
    return true;
}

void StandInScene::eventHandler(engine::MenuItem* sender) {
    stopAllEffect();
    playEffect("sounds/selection.mp3");
    engine::Engine::get().events().removeAll();
    // Disabled so that a second tap cannot start another replace during the 0.5 s fade.
    sender->setEnabled(false);
    // The maker runs only now, so the next scene is not built until the button is pressed.
    engine::Engine::get().stage().replace(onward_(), kFade);
}

engine::Scene* sceneOrStandIn(const std::string& className, const std::string& title) {
    if (SparkleApplication::scenes().has(className)) {
        if (engine::Scene* scene = SparkleApplication::scenes().make(className)) return scene;
    }
    return StandInScene::createScene(className, title + "\n(coming soon)",
                                     [] { return SparkleApplication::scenes().make("GamePlaySceneSelection"); },
                                     "to the activities");
}
