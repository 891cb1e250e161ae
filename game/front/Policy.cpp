/*
 * Writes the launch values to the store and then moves on to the splash scene. It shows nothing of
 * its own.
 */
#include "game/front/Policy.h"

#include "engine/action/Action.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/RenderServices.h"
#include "game/common/StartupValues.h"
#include "game/front/Splash.h"
#include "game/scene_base/SceneFactory.h"

using namespace engine::act;

engine::Scene* Policy::createScene(engine::Engine& engine) { return createSceneOf<Policy>(engine, "Policy"); }

Policy* Policy::create(engine::Engine& engine) { return createLayerOf<Policy>(engine); }

bool Policy::init() {
    if (!Layer::init()) return false;
    engine::RenderServices::of(engine()).textures().purgeUnused();
    writeStartupValues(engine().store());
    return true;
}

void Policy::onEntryFinished() {
    loadAd::onEntryFinished();
    // Splash is created inside the call, 0.1 s after entry, so init has long written the store by
    // the time the splash scene is built.
    runAction(sequence(wait(0.1), call([this] { runScene(Splash::createScene(engine())); })));
}
