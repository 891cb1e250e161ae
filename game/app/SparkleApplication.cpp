#include "game/app/SparkleApplication.h"

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Scene.h"
#include "game/app/SceneCatalog.h"
#include "game/bridge/HostBridge.h"
#include "game/common/SceneDirectory.h"
#include "game/common/StartupValues.h"
#include "game/front/Policy.h"
#include "game/scene_base/loadBanner.h"

namespace {
constexpr const char* kSearchPaths[] = {"Armatures", "misc", "scenes", "sounds"};
}  // namespace

SparkleApplication::SparkleApplication(engine::Engine& engine) : engine_(engine) {
    engine::logVerbose("native library loaded: application created");
    engine_.service<SceneDirectory>().add(makeSceneCatalog());
    loadBanner::reportAdSizesTo(engine_);
}

void SparkleApplication::addScenes(const engine::SceneRegistry& scenes) { engine_.service<SceneDirectory>().add(scenes); }

void SparkleApplication::configureSurface(engine::SurfaceAttributes& a) {
    a.red = 8;
    a.green = 8;
    a.blue = 8;
    a.alpha = 8;
    a.depth = 24;
    a.stencil = 8;
}

void SparkleApplication::configureEngine() {
    engine::Engine& e = engine_;
    engine::Stage& stage = e.stage();
    // A view that already exists is kept, so one set up before launch is not replaced.
    if (!stage.hasView()) stage.createView("thisGame");
    // The frame interval and the design size are the engine's own, from its configuration;
    // the design area is stretched to the window (exact fit).
    for (const char* path : kSearchPaths) e.files().addSearchPath(path);
}

bool SparkleApplication::launchFinished() {
    configureEngine();
    engine_.stage().runFirst(Policy::createScene(engine_));
    return true;
}

bool SparkleApplication::launchInto(const std::string& sceneClass) {
    const SceneDirectory& directory = engine_.service<SceneDirectory>();
    // Tested before anything is configured, so an unknown name returns false with the view, the
    // search paths and the store untouched.
    if (!directory.scenes().has(sceneClass)) {
        engine::log("unknown scene class '%s'", sceneClass.c_str());
        return false;
    }
    configureEngine();
    // Written before the scene is made, so that its creation already finds these values in the
    // store. launchFinished does not write them.
    writeStartupValues(engine_.store());
    engine::Scene* first = directory.scenes().make(engine_, sceneClass);
    if (!first) return false;
    engine_.stage().runFirst(first);
    return true;
}

void SparkleApplication::enteredBackground() {
    engine_.stage().stopLoop();
    // A phone may end the process from here on without another word: the store is made safe now.
    engine_.store().pause();
}

void SparkleApplication::enteredForeground() { engine_.stage().startLoop(); }

void SparkleApplication::receiveHostMessage(const std::string& text) {
    // The same incoming path as the JNI entry's: the host bridge parses and dispatches it.
    engine_.service<HostBridge>().receive(text);
}
