/*
 * Covers a scene with a loading screen while the host prepares and shows an interstitial, then
 * gives the scene back. loadInterAd stores the layer and menu, and showImage builds the cover and
 * starts timed steps that call requestInterstitial, endLoading and uncover. A close message from
 * the host reaches onCloseReturn, which finishes early. The steps share references to the layer,
 * menu, cover and bar, and test them before use because any may be gone by then.
 */
#include "game/scene_base/loadAd.h"

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Sprite.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/HostMessages.h"
#include "game/common/Keys.h"

using namespace engine::act;

namespace {

// Above the activity frame's own pieces, such as the black band at z 20 and the hint circle at z
// 30.
constexpr int kOverlayZ = 99;
// The invisible node that carries the interstitial's timed steps.
constexpr const char* kStepsName = "adSteps";
// These three apply when the store has no value. They give a 5 s bar fill and an interstitial
// request 1 + 1.0 = 2.0 s after the cover appears.
constexpr int kDefaultUseCase = 2;
constexpr int kDefaultLoad = 5;
constexpr int kDefaultShow = 1;

// Runs a member on the scene object behind a host-message target.
template <void (loadAd::*Handler)(engine::Node*, const HostDictionary&)>
HostHandler onTarget() {
    // The handler runs on the target node itself and so uses that object's cover and bar. A target
    // that is not a loadAd ignores the message.
    return [](engine::Node* target, const HostDictionary& data) {
        if (auto* scene = dynamic_cast<loadAd*>(target)) (scene->*Handler)(target, data);
    };
}

}  // namespace

// The menu may be null, in which case nothing is disabled; without a layer, showImage logs and
// does nothing.
void loadAd::loadInterAd(engine::Layer* layer, engine::Menu* menu) {
    adLayer_ = layer;
    adMenu_ = menu;
    showImage();
}

void loadAd::showImage() {
    engine::Layer* layer = adLayer_.get();
    if (!layer) {
        engine::log("ad overlay: no scene layer to cover");
        return;
    }
    engine::Engine& e = engine();
    engine::KeyValueStore& store = e.store();

    // 1. The overlay over the scene; the scene's buttons wait under it.
    engine::Sprite* overlay = engine::Sprite::create(engine(), "Adloading/bg.png");
    overlay->setAnchor({0, 0});
    overlay->setPosition(0, 0);
    layer->addChild(overlay, kOverlayZ);
    adOverlay_ = overlay;
    if (engine::Menu* menu = adMenu_.get()) menu->setEnabled(false);

    // 2. Positions from the visible size.
    const engine::Size visible = e.stage().visibleSize();
    const float w = visible.width, h = visible.height;
    // For a visible size of 640 x 960 the centre is (320, 480), the text sits at y 480 + 124.8 =
    // 604.8 and the strip and bar at y 480 - 326.4 = 153.6.
    adCentreAt_ = {w / 2, h / 2};
    adTextAt_ = {w / 2, h / 2 + h * 13 / 100};
    adStripAt_ = {w / 2, h / 2 - h * 34 / 100};
    adBarAt_ = adStripAt_;

    // 3. Loading: the banner goes and the scene is at full height under the overlay.
    store.setBool(keys::isOnLoading, true);
    sendHostMessage(engine(), host::hideAd);
    layer->setScaleY(1.0f);

    // 4. The rest of the overlay.
    engine::Sprite* inner = engine::Sprite::create(engine(), "Adloading/bg.png");
    inner->setPosition(adCentreAt_);
    // A portrait screen such as 640 x 960 gets this second copy turned a quarter; 960 x 640 leaves
    // it as drawn.
    if (w < h) inner->setRotation(90);
    overlay->addChild(inner, 1);

    engine::Sprite* textBg = engine::Sprite::create(engine(), "Adloading/textBg.png");
    textBg->setPosition(adTextAt_);
    overlay->addChild(textBg, 2);
    const engine::Size t = textBg->contentSize();

    engine::Sprite* publisher = engine::Sprite::create(engine(), "Adloading/pub.png");
    // Children of textBg are placed in its own coordinates. With a height of 200, the publisher is
    // at y 100 + 51.4 = 151.4 and the title at y 100 - 7.4 = 92.6.
    publisher->setPosition(t.width / 2, t.height / 2 + t.height * 25.7f / 100);
    textBg->addChild(publisher, 2);

    engine::Sprite* title = engine::Sprite::create(engine(), "Adloading/title.png");
    title->setPosition(t.width / 2, t.height / 2 - t.height * 3.7f / 100);
    textBg->addChild(title, 2);
    // Each pair of moves sums to zero, so the title does not drift. The loops last 2.0 s and 4.2
    // s, so the combined path repeats only every 42 s.
    title->runAction(forever(sequence(moveBy(1.0, {0, 10}), moveBy(1.0, {0, -10}))));
    title->runAction(forever(sequence(moveBy(2.1, {5, 0}), moveBy(2.1, {-5, 0}))));

    engine::Sprite* strip = engine::Sprite::create(engine(), "Adloading/strip.png");
    strip->setPosition(adStripAt_);
    overlay->addChild(strip, 3);

    engine::ProgressBar* bar = engine::ProgressBar::create(engine(), "Adloading/bar.png");
    // The bar grows from its left edge and in width only. It sits at z 2, under the strip at z 3
    // in the same place.
    bar->setMidpoint({0, 0.5f});
    bar->setChangeRate({1, 0});
    bar->setPercentage(0);
    bar->setPosition(adBarAt_);
    overlay->addChild(bar, 2);
    adBar_ = bar;

    engine::ParticleSystem* particles = engine::ParticleSystem::create(engine(), "Adloading/title.plist");
    particles->setPosition(adTextAt_);
    overlay->addChild(particles, 2);
    particles->resetSystem();

    // 5. Ask the host to prepare an interstitial.
    RemoveSelectorsInGroup(engine(), host::AdSelectors);
    AddSelector(engine(), host::AdSelectors, host::returnFromAD, onTarget<&loadAd::returnFromAD>(), layer);
    sendHostMessage(engine(), host::requestAdMobInterstitial, {{host::bundleid, host::loadADMob}});

    // 6.-9. The schedule.
    int useCase = store.getInt(keys::useCase, kDefaultUseCase);
    const int load = store.getInt(keys::load, kDefaultLoad);
    const int show = store.getInt(keys::show, kDefaultShow);
    if (useCase < 1 || useCase > 3) {
        // Nothing would ever uncover the scene unless the host closes an interstitial: run the
        // default schedule so the child is never left behind a disabled menu.
        engine::log("ad overlay: unknown use case %d, running use case %d", useCase, kDefaultUseCase);
        useCase = kDefaultUseCase;
    }
    // The timed steps run on a node of their own under the layer: a scene's handler that
    // stops the layer's actions must not cancel them and strand the cover over a disabled menu.
    engine::Node* steps = engine::Node::create(engine());
    steps->setName(kStepsName);
    layer->addChild(steps, kOverlayZ);
    engine::WeakRef<engine::Node> stepsRef(steps);
    auto done = [stepsRef] {
        if (engine::Node* n = stepsRef.get()) n->removeFromParent();
    };
    // The timed calls hold weak references, so a step that fires after the scene object is gone
    // does nothing.
    engine::WeakRef<loadAd> self(this);
    // Use case 3 leaves the bar at 0: the request goes out at 0.2 s and the scene is uncovered at
    // 0.4 s. Use cases 1 and 2 share the longer schedule below.
    if (useCase == 3) {
        steps->runAction(sequence(wait(0.2), call([self] {
                                      if (auto* s = self.get()) s->requestInterstitial();
                                  }),
                                  wait(0.2), call([self] {
                                      if (auto* s = self.get()) {
                                          s->endLoading();
                                          s->uncover();
                                      }
                                  }),
                                  call(done)));
        return;
    }
    // Run on the bar so that onCloseReturn can cancel it with stopAllActions. With load 5, loading
    // ends at 1.0 + 5 = 6.0 s and the cover goes at 6.2 s.
    bar->runAction(sequence(wait(1.0), engine::ProgressBar::fillFromTo(load, 0, 100), call([self] {
                                if (auto* s = self.get()) s->endLoading();
                            }),
                            wait(0.2), call([self] {
                                if (auto* s = self.get()) s->uncover();
                            })));
    // With show 1 the request goes out at 2.0 s, while the bar is still filling. The steps node
    // then removes itself.
    steps->runAction(sequence(wait(show + 1.0), call([self] {
                                  if (auto* s = self.get()) s->requestInterstitial();
                              }),
                              call(done)));
}

void loadAd::requestInterstitial() {
    // Replaces returnFromAD with onCloseReturn, so from here the group listens for the close
    // message.
    RemoveSelectorsInGroup(engine(), host::AdSelectors);
    AddSelector(engine(), host::AdSelectors, host::onCloseReturn, onTarget<&loadAd::onCloseReturn>(), adLayer_.get());
    sendHostMessage(engine(), host::loadAdMobInterstitial, {{host::bundleid, host::loadADMob}});
}

void loadAd::endLoading() {
    engine().store().setBool(keys::isOnLoading, false);
    sendHostMessage(engine(), host::showAd);
    setSceneScale(adLayer_.get());
}

// Can run twice, for instance when the host reports the close after the timed uncover: the second
// call finds no cover and just enables the menu again. Removing the cover takes its children, the
// bar included, with it.
void loadAd::uncover() {
    if (engine::Sprite* overlay = adOverlay_.get()) overlay->removeFromParent();
    adOverlay_ = {};
    adBar_ = {};
    if (engine::Menu* menu = adMenu_.get()) menu->setEnabled(true);
}

// Only logs; the timed steps go ahead whether or not this answer comes.
void loadAd::returnFromAD(engine::Node*, const HostDictionary&) { engine::logVerbose("i am called returnFromAD"); }

void loadAd::onCloseReturn(engine::Node*, const HostDictionary&) {
    engine::logVerbose("i am called onCloseReturn");
    // Cancels the bar's pending endLoading and uncover, whose remaining work is done here instead.
    // After a timed uncover adBar_ is already empty and this is skipped.
    if (engine::ProgressBar* bar = adBar_.get()) bar->stopAllActions();
    setSceneScale(adLayer_.get());
    engine().store().setBool(keys::isOnLoading, false);
    uncover();
}
