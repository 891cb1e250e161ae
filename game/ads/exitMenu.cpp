/*
 * Reads the scene's state from the store, then prepares a panel that waits off screen until the
 * back key is released. The way to the panel splits in init(): without the exit image it is built
 * at once, otherwise the answer to a rules request picks the plain or the promotion form. Both
 * routes end by registering the back key listener, so openPanel() cannot run from a key before
 * then. Opening and closing keep the panel, host banner, scene scale, scene menu and scene touch
 * gate in step.
 */
#include "game/ads/exitMenu.h"

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/net/HttpClient.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Menu.h"
#include "engine/store/KeyValueStore.h"
#include "game/ads/Promotion.h"
#include "game/bridge/HostBridge.h"
#include "game/scene_base/SceneFactory.h"
#include "game/common/HostMessages.h"
#include "game/common/Keys.h"

using namespace engine::act;

namespace {

constexpr double kTouchBlockTime = 1.0;

}  // namespace

exitMenu* exitMenu::create(engine::Menu* menu, engine::Layer* layer) { return createOverlayOf<exitMenu>(menu, layer); }

exitMenu* exitMenu::createExitMenu(engine::Menu* menu, engine::Layer* layer) { return create(menu, layer); }

exitMenu::~exitMenu() {
    // The key listener has a fixed priority, not this node's: it goes with the layer.
    if (keyListener_ && engineAlive()) engine().events().remove(keyListener_.get());
}

bool exitMenu::init(engine::Menu* menu, engine::Layer* layer) {
    if (!Layer::init()) return false;
    engine::KeyValueStore& store = engine().store();
    sceneMenu_ = menu;
    sceneLayer_ = layer;
    onMain_ = store.getBool(keys::isOnMain);
    loading_ = store.getBool(keys::isOnLoading);
    exitImageReady_ = store.getBool(keys::downloadExitImageComplete);

    listenToTouches(true);

    // exitImageReady_ was read above, so an image whose download ends after this call does not
    // change which panel this layer builds.
    Promotion::instance(engine())->callForLinks();

    sendHostMessage(engine(), host::showAd);
    if (layer) setSceneScale(layer);
    restoreBannerState();

    // Must be set before the panel is chosen below: loadDefault() clears it, and can run inside
    // init(), so the one-second block only matters while the rules answer is awaited.
    touchBlock_ = true;
    engine::WeakRef<exitMenu> self(this);
    runAction(sequence(wait(kTouchBlockTime), call([self] {
                           if (exitMenu* m = self.get()) m->touchBlock_ = false;
                       })));

    // Without the exit image the plain panel at once; with it the promotion panel once the
    // exit rules answer.
    if (!exitImageReady_)
        loadDefault();
    else
        promotion::requestRulesFor(this, promotion::kExitRulesPath, &exitMenu::onHttpRequestCompleted);
    return true;
}

void exitMenu::restoreBannerState() {
    // On the main menu and under the ad-loading overlay the banner stays hidden.
    if (onMain_ || loading_) {
        // Callers have just sent showAd, so this must come after it to have the last word.
        sendHostMessage(engine(), host::hideAd);
        if (sceneLayer_) sceneLayer_->setScaleY(1);
    }
}

void exitMenu::listenToBackKey() {
    // One listener per layer, however many times a panel is set up.
    if (keyListener_) return;
    engine::WeakRef<exitMenu> self(this);
    keyListener_ = listenAtPanelPriority(engine(), [self](engine::KeyCode key) {
        if (exitMenu* m = self.get()) m->onKeyReleased(key);
    });
}

void exitMenu::loadDefault() {
    touchBlock_ = false;
    panelShown_ = false;
    listenToBackKey();
    panel_.build(this, ExitPanel::kPlainFile);
}

void exitMenu::onHttpRequestCompleted(engine::HttpClient*, const engine::HttpResponse* response) {
    engine::KeyValueStore& store = engine().store();
    // The response is null when no request could be sent; this then runs synchronously from
    // init().
    switch (panel_.answerRules(this, store, response)) {
        case ExitPanel::RulesAnswer::AlreadyUp:
            return;
        case ExitPanel::RulesAnswer::Plain:
            loadDefault();
            return;
        case ExitPanel::RulesAnswer::Promotion:
            touchBlock_ = false;
            panelShown_ = false;
            listenToBackKey();
            panel_.adoptPromotion(store);
            return;
    }
}

void exitMenu::exitEventHandler(engine::Ref*) {}

void exitMenu::openPanel() {
    panel_.drawPair(engine().random());
    panelShown_ = true;
    sendHostMessage(engine(), host::hideAd);
    if (sceneLayer_) sceneLayer_->setScaleY(1);
    // The gate stays shut until the second callback given to closeSteps() in closePanel() opens it
    // again.
    disableSceneTouch();
    panel_.slideIn();
    if (sceneMenu_) sceneMenu_->setEnabled(false);
}

void exitMenu::closePanel(ExitPanel::Button pressed) {
    panelShown_ = false;
    // The loading overlay may have come or gone since init(), so this is read afresh, while
    // onMain_ keeps its first value.
    loading_ = engine().store().getBool(keys::isOnLoading);
    sendHostMessage(engine(), host::showAd);
    if (sceneLayer_) setSceneScale(sceneLayer_);
    restoreBannerState();
    engine::WeakRef<exitMenu> self(this);
    runAction(panel_.closeSteps(
        engine(), pressed,
        [self] {
            if (exitMenu* m = self.get()) m->panelShown_ = false;
        },
        [self] {
            if (exitMenu* m = self.get()) m->enableSceneTouch();
        }));
    panel_.slideOut();
    if (sceneMenu_) sceneMenu_->setEnabled(true);
}

void exitMenu::onKeyReleased(engine::KeyCode key) {
    if (!engine::isBackKey(key)) return;
    // panelShown_ changes when a slide starts, not when it ends, so a press during the slide in
    // already closes the panel.
    if (!panelShown_)
        openPanel();
    else
        closePanel(ExitPanel::Button::None);
}

bool exitMenu::onTouchBegan(const engine::Touch& touch) {
    if (touchBlock_) return false;
    ExitPanel::Button pressed = panel_.hit(touch.location);
    if (pressed == ExitPanel::Button::Yes)
        engine().requestExit(0);
    else if (pressed != ExitPanel::Button::None)
        closePanel(pressed);
    return false;
}
