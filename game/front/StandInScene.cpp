#include "game/front/StandInScene.h"

#include "engine/core/Log.h"
#include "engine/scene/Label.h"
#include "engine/scene/RenderServices.h"

engine::Scene* StandInScene::createScene(const std::string& className, const std::string& title) {
    engine::Scene* scene = engine::Scene::create();
    scene->setClassName(className + "StandIn");
    auto* layer = new StandInScene(title);
    if (layer->init()) {
        layer->autorelease();
        scene->addChild(layer);
    } else {
        layer->release();
    }
    return scene;
}

bool StandInScene::init() {
    if (!Layer::init()) return false;
    engine::RenderServices::get().textures().purgeUnused();
    engine::log("stand-in scene shown: %s", title_.c_str());
    engine::Label* label = engine::Label::create(title_ + "\n(coming soon)", "fonts/ARLRDBD_0.TTF", 36);
    if (label) {
        label->setPosition(320, 480);
        addChild(label);
    }
    return true;
}
