#include "game/app/SparkleApplication.h"

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Scene.h"
#include "game/app/SceneCatalog.h"
#include "game/app/StartupValues.h"
#include "game/bridge/HostBridge.h"
#include "game/front/Policy.h"

namespace {
constexpr double kFrameInterval = 1.0 / 30;
constexpr engine::Size kDesignSize{640, 960};
constexpr const char* kSearchPaths[] = {"Armatures", "misc", "scenes", "sounds"};
}  // namespace

SparkleApplication::SparkleApplication() { engine::log("native library loaded: application created"); }

void SparkleApplication::configureSurface(engine::SurfaceAttributes& a) {
    a.red = 8;
    a.green = 8;
    a.blue = 8;
    a.alpha = 8;
    a.depth = 24;
    a.stencil = 8;
}

void SparkleApplication::configureEngine() {
    engine::Engine& e = engine::Engine::get();
    engine::Stage& stage = e.stage();
    if (!stage.hasView()) stage.createView("thisGame");
    stage.setFrameInterval(kFrameInterval);
    stage.setDesignSize(kDesignSize);  // exact fit: the design area is stretched to the window
    for (const char* path : kSearchPaths) e.files().addSearchPath(path);
}

bool SparkleApplication::launchFinished() {
    configureEngine();
    engine::Engine::get().stage().runFirst(Policy::createScene());
    return true;
}

bool SparkleApplication::launchInto(const std::string& sceneClass) {
    if (!scenes().has(sceneClass)) {
        engine::log("unknown scene class '%s'", sceneClass.c_str());
        return false;
    }
    configureEngine();
    writeStartupValues(engine::Engine::get().store());
    engine::Scene* first = scenes().make(sceneClass);
    if (!first) return false;
    engine::Engine::get().stage().runFirst(first);
    return true;
}

void SparkleApplication::enteredBackground() { engine::Engine::get().stage().stopLoop(); }

void SparkleApplication::enteredForeground() { engine::Engine::get().stage().startLoop(); }

void SparkleApplication::receiveHostMessage(const std::string& text) {
    // The same incoming path as the JNI entry's: the host bridge parses and dispatches it.
    receiveHostText(text);
}

const engine::SceneRegistry& SparkleApplication::scenes() {
    static const engine::SceneRegistry registry = makeSceneCatalog();
    return registry;
}
