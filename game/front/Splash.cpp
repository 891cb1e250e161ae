/*
 * Runs the launch logo on two clocks. init resets the promotion keys, builds the logo and the
 * silent bursts, starts the promotion fetch and sets a 5.0 s timer. onEntryFinished separately
 * plays the logo, then the bursts and jingle. The timer ends in loadNextScene, which waits another
 * 1.0 s before changing scene, and leaving_ keeps that hand-over to one run.
 */
#include "game/front/Splash.h"

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/Timeline.h"
#include "engine/store/KeyValueStore.h"
#include "game/ads/Promotion.h"
#include "game/common/Keys.h"
#include "game/common/SceneDirectory.h"
#include "game/scene_base/SceneFactory.h"

using namespace engine::act;

namespace {
constexpr const char* kLogoFile = "splashPortBrightfern.csb";
constexpr const char* kLogoAnimation = "timeLineSN";
constexpr const char* kPodiumFile = "particles/onPodium.plist";
constexpr const char* kCandyFile = "particles/candy_0.plist";
// The same path stands in the "Splash" row of SceneSounds.cpp; change both together, or the jingle
// is no longer preloaded.
constexpr const char* kJingle = "allPubSounds/brightfern-Studio.mp3";
// How long the logo shows before the splash leaves (the promotion fetch gets this long).
constexpr double kShowTime = 5.0;
constexpr double kBurstDelay = 1.0;
constexpr double kJingleHold = 1.66;
constexpr double kLeaveDelay = 1.0;
constexpr int kBurstZ = 6;

// Stopped at once, so the burst stays quiet until onEntryFinished calls resetSystem. The caller
// still has to add it to the layer.
engine::ParticleSystem* stoppedBurst(engine::Engine& engine, const char* file, float x, float y) {
    engine::ParticleSystem* burst = engine::ParticleSystem::create(engine, file);
    burst->setPosition(x, y);
    burst->stopSystem();
    return burst;
}
}  // namespace

engine::Scene* Splash::createScene(engine::Engine& engine) {
    // The string also selects the sounds that createSceneOf preloads, so it must match the name in
    // the sound table.
    return createSceneOf<Splash>(engine, "Splash");
}

Splash* Splash::create(engine::Engine& engine) {
    return createLayerOf<Splash>(engine);
}

bool Splash::init() {
    if (!Layer::init()) return false;
    engine::RenderServices::of(engine()).textures().purgeUnused();

    // Every launch starts with no promotion known; the fetch below fills these in if it is answered in time.
    engine::KeyValueStore& store = engine().store();
    // Writing kNull replaces whatever an earlier run left under these keys. It has to happen
    // before callForLinks, or it could overwrite fresh answers.
    for (const char* key : {keys::rulesMetaResponce, keys::rulesExitMetaResponce, keys::exitImagePath,
                            keys::adImagePath, keys::newImagePath})
        store.setString(key, promotion::kNull);
    store.setBool(keys::laodingImages, true);
    store.setBool(keys::downloadAdImageComplete, false);
    store.setBool(keys::downloadExitImageComplete, false);
    store.setBool(keys::downloadThumbImageComplete, false);

    podiumBurst = stoppedBurst(engine(), kPodiumFile, 320, 430);
    addChild(podiumBurst, kBurstZ);
    candyBurst = stoppedBurst(engine(), kCandyFile, 320, 420);
    addChild(candyBurst, kBurstZ);

    engine::LoadedTimeline logo = engine::loadTimeline(engine(), kLogoFile);
    if (logo) {
        logoNode = logo.root;
        logoTimeline = logo.timeline;
    } else {
        // The splash still times out and leaves without its logo.
        logoNode = engine::Node::create(engine());
    }
    // logoNode is non-null on both paths above, which matters because the leave timer below runs
    // on it.
    logoNode->setPosition(320, 480);
    logoNode->setAnchor({0.5f, 0.5f});
    addChild(logoNode, 0);
    if (logoTimeline) logoNode->runAction(logoTimeline);

    Promotion::instance(engine())->callForLinks();

    // Leaving starts at 5.0 s and the scene changes at 5.0 + 1.0 = 6.0 s of this timer. If
    // loadNextScene has already run, the HTTP shutdown is skipped too.
    logoNode->runAction(sequence(wait(kShowTime), call([this] {
                                     if (leaving_) return;
                                     // Unanswered promotion requests are dropped unheard.
                                     engine().shutdownHttp();
                                     loadNextScene();
                                 })));
    return true;
}

void Splash::onEntryFinished() {
    loadAd::onEntryFinished();
    // The logo animation starts in the frame the fade-in ends; the bursts follow 1.0 s later.
    if (logoTimeline) logoTimeline->play(kLogoAnimation, false);
    runAction(sequence(wait(kBurstDelay), call([this] {
                           candyBurst->resetSystem();
                           podiumBurst->resetSystem();
                           playEffect(kJingle, false);
                       }),
                       wait(kJingleHold)));
}

void Splash::loadNextScene() {
    if (leaving_) return;
    engine::logVerbose("load next scene crash");
    // Set before the delay is queued, so a second call during that 1.0 s returns at the top.
    leaving_ = true;
    runAction(sequence(wait(kLeaveDelay), call([this] {
                           // Listeners go before the main menu is built; in the reverse order, any
                           // the new scene registered while being built would be removed as well.
                           engine().events().removeAll();
                           runScene(sceneNamed(engine(), "MainMenu"));
                       })));
}
