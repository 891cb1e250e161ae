#include "game/ads/mainAd.h"

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/net/HttpClient.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Timeline.h"
#include "engine/store/KeyValueStore.h"
#include "game/ads/Promotion.h"
#include "game/scene_base/SceneFactory.h"
#include "game/common/HostMessages.h"
#include "game/common/Keys.h"

using namespace engine::act;

namespace {

constexpr const char* kPopupFile = "mainAdPort.csb";
constexpr double kTouchBlockTime = 2.0;
constexpr double kSlideDelay = 0.1;
constexpr double kGateDelay = 0.5;
constexpr double kLinkGateDelay = 0.2;
constexpr double kStripPeriod = 0.7;
constexpr int kStripTiles = 4;
// "ad" takes touches only once it is (almost) fully in.
constexpr int kAdTouchOpacity = 250;
constexpr engine::Vec2 kStripTilesAt{60.22f, 67.58f};

// A touch (in world space) inside a node's bounding box, in its parent's space.
bool inside(const engine::Node* node, engine::Vec2 location) {
    return node && node->parent() && node->boundingBox().contains(node->parent()->toNodeSpace(location));
}

bool visible(const engine::Node* node) { return node && node->isVisible(); }

void hide(engine::Node* node) {
    if (!node) return;
    node->setVisible(false);
    node->setOpacity(0);
}

void showOpaque(engine::Node* node) {
    if (!node) return;
    node->setVisible(true);
    node->setOpacity(255);
}

}  // namespace

mainAd* mainAd::create(engine::Menu* menu, engine::Layer* layer) { return createOverlayOf<mainAd>(menu, layer); }

mainAd* mainAd::createmainAd(engine::Menu* menu, engine::Layer* layer) { return create(menu, layer); }

mainAd::~mainAd() {
    // The key listener has a fixed priority, not this node's: it goes with the layer.
    if (keyListener_ && engineAlive()) engine().events().remove(keyListener_.get());
}

engine::Node* mainAd::popupNode(const char* name) const {
    std::string_view n(name);
    if (n == "ad") return ad_;
    if (n == "ad/cross") return adCross_;
    if (n == "newImg") return newImg_;
    if (n == "newAppImages") return newAppImages_;
    if (n == "privacyBtn") return privacyBtn_;
    if (n == "modal") return modal_;
    if (n == "modal/cross") return modalCross_;
    if (n == "link") return link_;
    if (n == "btnOk") return btnOk_;
    return nullptr;
}

bool mainAd::init(engine::Menu* menu, engine::Layer* layer) {
    if (!Layer::init()) return false;
    engine::KeyValueStore& store = engine().store();

    // The main menu it lies over, and what the splash's promotion fetch got ready in this run.
    menu_ = menu;
    mainLayer_ = layer;
    startRules_.clear();
    exitRules_.clear();
    tileSize_ = promotion::kStripTile;
    onMain_ = store.getBool(keys::isOnMain);
    startImageReady_ = store.getBool(keys::downloadAdImageComplete);
    stripReady_ = store.getBool(keys::downloadThumbImageComplete);
    exitImageReady_ = store.getBool(keys::downloadExitImageComplete);

    // Touches pass through it to the main menu.
    listenToTouches(true);

    // Nothing of the popup is over the menu yet; every panel and switch starts over with each
    // visit to the main menu.
    store.setBool(keys::isAdShowing, false);
    touchBlock_ = true;
    exitShown_ = false;
    policyShowing_ = false;
    policyClosedOnce_ = false;
    policyPending_ = true;
    firstSwitch_ = false;
    secondSwitch_ = true;
    loading_ = false;
    stripIndex_ = 0;

    // The popup's pictures and panels, all out of sight at rest.
    if (engine::LoadedTimeline popup = addPanelTimeline(this, kPopupFile)) {
        popupRoot_ = popup.root;
        popupTimeline_ = popup.timeline;
        ad_ = dynamic_cast<engine::Sprite*>(popupRoot_->findByName("ad"));
        if (ad_) adCross_ = ad_->findByName("cross");
        newImg_ = dynamic_cast<engine::Sprite*>(popupRoot_->findByName("newImg"));
        if (newImg_) newAppImages_ = newImg_->findByName("newAppImages");
        privacyBtn_ = popupRoot_->findByName("privacyBtn");
        modal_ = popupRoot_->findByName("modal");
        if (modal_) {
            modalCross_ = modal_->findByName("cross");
            link_ = modal_->findByName("link");
            btnOk_ = modal_->findByName("btnOk");
        }
        if (link_) link_->setPosition(link_->position().x + 6, link_->position().y);
    }

    // What was not downloaded stays hidden and untouchable.
    if (!startImageReady_) hide(ad_);
    if (!stripReady_) hide(newImg_);

    // The first moments ignore every touch.
    touchBlock_ = true;
    after(kTouchBlockTime, [](mainAd& m) { m.touchBlock_ = false; });

    // The start rules: without them the privacy panel comes in; with them they are asked for
    // again, so that the popup knows the server is still there before it shows the promotion.
    startRules_ = store.getString(keys::rulesMetaResponce, promotion::kNull);
    if (startRules_ == promotion::kNull)
        loadDefault();
    else
        promotion::requestRulesFor(this, promotion::kStartRulesPath, &mainAd::onHttpRequestCompleted);

    // Whatever the start rules did at once, touches stay blocked for the first moments and
    // the back key has not closed the privacy panel yet.
    touchBlock_ = true;
    policyClosedOnce_ = false;

    // The exit panel: without the exit image the plain one at once; with it the promotion
    // panel once the exit rules answer. The back key answers from then on.
    exitRules_ = store.getString(keys::rulesExitMetaResponce, "");
    if (!exitImageReady_)
        loadDefault2();
    else
        promotion::requestRulesFor(this, promotion::kExitRulesPath, &mainAd::onHttpRequestCompleted2);
    return true;
}

void mainAd::after(double seconds, std::function<void(mainAd&)> then) {
    engine::WeakRef<mainAd> self(this);
    runAction(sequence(wait(seconds), call([self, then = std::move(then)] {
                           if (mainAd* m = self.get()) then(*m);
                       })));
}

void mainAd::reopen() {
    // A close's reopen comes 0.5 s later; an exit panel opened meanwhile keeps the gate shut.
    if (exitShown_) return;
    enableSceneTouch();
    enableMenu();
}

bool mainAd::pictureOverMenu() const {
    // Another animation of the popup's timeline can also take the picture away.
    return pictureShown_ && ad_ && ad_->opacity() > 0;
}

void mainAd::enableMenu() {
    // The exit panel and the picture lie over play: a tap on them must not press it too.
    if (menu_ && !exitShown_ && !pictureOverMenu()) menu_->setEnabled(true);
}

void mainAd::setPrivacyByRule() {
    if (privacyBtn_) privacyBtn_->setVisible(!(!firstSwitch_ && secondSwitch_));
}

void mainAd::listenToBackKey() {
    if (keyListener_) return;
    engine::WeakRef<mainAd> self(this);
    keyListener_ = listenAtPanelPriority(engine(), [self](engine::KeyCode key) {
        if (mainAd* m = self.get()) m->onKeyReleased(key);
    });
}

void mainAd::loadDefault() {
    if (privacyBtn_) privacyBtn_->setVisible(false);
    enableSceneTouch();
    setScaleY(1.0f);
    engine().store().setBool(keys::isAdShowing, true);
    policyShowing_ = true;
    // The panel lies over the main menu's buttons: they wait until it has gone.
    if (menu_) menu_->setEnabled(false);
    after(kSlideDelay, [](mainAd& m) {
        if (m.popupTimeline_) m.popupTimeline_->play("policyInComing");
    });
}

void mainAd::onHttpRequestCompleted(engine::HttpClient*, const engine::HttpResponse* response) {
    // The body is not used: the answer only says that the server is there.
    if (!response || response->status != 200 || !response->error.empty()) {
        loadDefault();
        return;
    }
    engine::KeyValueStore& store = engine().store();
    startRules_ = store.getString(keys::rulesMetaResponce, promotion::kNull);
    std::optional<promotion::StartRules> rules;
    if (!startRules_.empty() && startRules_ != promotion::kNull) rules = promotion::parseStartRules(startRules_);
    if (!rules) {
        // Nothing usable is stored: as with no rules at all.
        if (newImg_) newImg_->setOpacity(0);
        loadDefault();
        return;
    }
    firstSwitch_ = rules->firstSwitch;
    secondSwitch_ = rules->secondSwitch;
    // A field that is not a decimal integer leaves its key (and the game's default) alone.
    if (rules->useCase) store.setInt(keys::useCase, *rules->useCase);
    if (rules->load) store.setInt(keys::load, *rules->load);
    if (rules->show) store.setInt(keys::show, *rules->show);
    stripNames_ = rules->stripNames;
    promotedApp_ = rules->promotedApp;

    // The strip.
    stripImagePath_ = store.getString(keys::newImagePath, promotion::kNull);
    if (stripReady_ && stripImagePath_ != promotion::kNull && newImg_) {
        stripIndex_ = 0;
        showStripTile();
        showOpaque(newImg_);
        if (newAppImages_) {
            newAppImages_->setPosition(kStripTilesAt);
            showOpaque(newAppImages_);
        }
        animateNewApps();
    }

    // The switches.
    if (!firstSwitch_) {
        if (privacyBtn_) privacyBtn_->setVisible(false);
        store.setBool(keys::isAdShowing, true);
    } else if (!secondSwitch_) {
        if (privacyBtn_) privacyBtn_->setVisible(true);
        store.setBool(keys::isAdShowing, true);
    }

    // The start promotion.
    std::string adImage = store.getString(keys::adImagePath, promotion::kNull);
    if (startImageReady_ && adImage != promotion::kNull && ad_) {
        ad_->setImageFile(adImage);
        enableSceneTouch();
        const bool first = firstSwitch_, second = secondSwitch_;
        if (!first && second) {
            policyShowing_ = true;
            if (menu_) menu_->setEnabled(false);
        }
        after(kSlideDelay, [first, second](mainAd& m) {
            if (!second) {
                // The picture lies over the main menu's buttons: they wait until it has gone.
                if (m.menu_) m.menu_->setEnabled(false);
                m.pictureShown_ = true;
                if (m.popupTimeline_) m.popupTimeline_->play("adIncoming");
            } else if (!first) {
                if (m.popupTimeline_) m.popupTimeline_->play("policyInComing");
            }
        });
    }
}

void mainAd::showStripTile() {
    if (newImg_) promotion::showSheetTile(*newImg_, stripImagePath_, stripIndex_, tileSize_);
}

void mainAd::animateNewApps() {
    engine::WeakRef<mainAd> self(this);
    runAction(forever(sequence(wait(kStripPeriod), call([self] {
                                   mainAd* m = self.get();
                                   if (!m) return;
                                   m->stripIndex_ = (m->stripIndex_ + 1) % kStripTiles;
                                   m->showStripTile();
                               }))));
}

void mainAd::loadDefault2() {
    enableSceneTouch();
    policyPending_ = false;
    touchBlock_ = false;
    exitShown_ = false;
    listenToBackKey();
    exitPanel_.build(this, ExitPanel::kPlainFile);
}

void mainAd::onHttpRequestCompleted2(engine::HttpClient*, const engine::HttpResponse* response) {
    engine::KeyValueStore& store = engine().store();
    switch (exitPanel_.answerRules(this, store, response, &exitRules_)) {
        case ExitPanel::RulesAnswer::AlreadyUp:
            return;
        case ExitPanel::RulesAnswer::Plain:
            loadDefault2();
            return;
        case ExitPanel::RulesAnswer::Promotion:
            touchBlock_ = false;
            listenToBackKey();
            exitPanel_.adoptPromotion(store);
            return;
    }
}

void mainAd::exitEventHandler(engine::Ref*) {}

void mainAd::closePromotion(bool storePage) {
    pictureShown_ = false;
    disableSceneTouch();
    if (popupTimeline_) popupTimeline_->play("adOutGoing");
    std::string app = promotedApp_;
    after(kGateDelay, [storePage, app](mainAd& m) {
        // An exit panel opened in the meantime stays open, its gate shut and the menu asleep.
        if (!m.exitShown_) m.enableSceneTouch();
        if (storePage) promotion::openStorePage(m.engine(), app);
        m.engine().store().setBool(keys::isAdShowing, false);
        m.enableMenu();
    });
}

void mainAd::closePrivacy() {
    const bool wasIn = policyShowing_;
    disableSceneTouch();
    setPrivacyByRule();
    if (link_) link_->setVisible(false);
    policyShowing_ = false;
    // Played only when the panel is in: from its rest frame it would sweep across the screen.
    if (wasIn && popupTimeline_) popupTimeline_->play("policyOutGoing");
    after(kGateDelay, [](mainAd& m) {
        if (!m.exitShown_) m.enableSceneTouch();
        m.engine().store().setBool(keys::isAdShowing, false);
        m.enableMenu();
    });
}

void mainAd::openExitPanel() {
    exitPanel_.drawPair(engine().random());
    if (policyShowing_) {
        // The privacy panel is in: the back key takes it out, as its own close does, instead
        // of leaving the gate shut with no panel to reopen it.
        closePrivacy();
        return;
    }
    exitPanel_.slideIn();
    exitShown_ = true;
    sendHostMessage(engine(), host::hideAd);
    if (mainLayer_) mainLayer_->setScaleY(1.0f);
    // The panel lies over the main menu's buttons: they wait until it has closed.
    if (menu_) menu_->setEnabled(false);
    setPrivacyByRule();
    policyShowing_ = false;
    disableSceneTouch();
}

void mainAd::closeExitPanel() {
    exitShown_ = false;
    loading_ = engine().store().getBool(keys::isOnLoading);
    if (onMain_ || loading_) {
        sendHostMessage(engine(), host::hideAd);
        if (mainLayer_) mainLayer_->setScaleY(1.0f);
    }
    after(kGateDelay, [](mainAd& m) { m.reopen(); });
    exitPanel_.slideOut();
}

void mainAd::exitTests(engine::Vec2 location) {
    ExitPanel::Button pressed = exitPanel_.hit(location);
    if (pressed == ExitPanel::Button::None) return;
    if (pressed == ExitPanel::Button::Yes) {
        engine().requestExit(0);
        return;
    }
    exitShown_ = false;
    loading_ = engine().store().getBool(keys::isOnLoading);
    sendHostMessage(engine(), host::hideAd);
    if (mainLayer_) mainLayer_->setScaleY(1.0f);
    engine::WeakRef<mainAd> self(this);
    runAction(exitPanel_.closeSteps(
        engine(), pressed,
        [self] {
            if (mainAd* m = self.get()) m->exitShown_ = false;
        },
        [self] {
            if (mainAd* m = self.get()) m->reopen();
        }));
    exitPanel_.slideOut();
}

bool mainAd::onTouchBegan(const engine::Touch& touch) {
    const engine::Vec2 p = touch.location;
    // The first moments ignore every touch; with the gate shut only the exit panel answers.
    if (touchBlock_) return false;
    if (!isSceneTouchEnable()) {
        exitTests(p);
        return false;
    }
    const bool adIn = ad_ && ad_->opacity() > kAdTouchOpacity;
    // The start promotion's cross sends it out.
    if (adIn && inside(adCross_, p)) {
        closePromotion(false);
        return false;
    }
    // The start promotion's picture sends it out and opens its app's store page.
    if (adIn && inside(ad_, p)) {
        closePromotion(true);
        return false;
    }
    // While the exit panel is open nothing under it answers.
    if (exitShown_) {
        exitTests(p);
        return false;
    }
    // The new-apps strip opens the store page of the tile it shows.
    if (inside(newImg_, p) && visible(newImg_) && !policyShowing_) {
        disableSceneTouch();
        promotion::openStorePage(engine(), stripNames_[static_cast<size_t>(stripIndex_)]);
        after(kGateDelay, [](mainAd& m) { m.reopen(); });
        return false;
    }
    // The privacy button brings the privacy panel in, with its link.
    if (inside(privacyBtn_, p) && visible(privacyBtn_)) {
        disableSceneTouch();
        privacyBtn_->setVisible(false);
        if (link_) link_->setVisible(true);
        if (popupTimeline_) popupTimeline_->play("policyInComing");
        engine().store().setBool(keys::isAdShowing, true);
        policyShowing_ = true;
        // The panel lies over the main menu's buttons: only the gate reopens; the buttons
        // wait until the panel has gone.
        if (menu_) menu_->setEnabled(false);
        after(kGateDelay, [](mainAd& m) {
            if (!m.exitShown_) m.enableSceneTouch();
        });
        return false;
    }
    const bool privacyHidden = !visible(privacyBtn_);
    // The privacy panel's cross or OK sends it out.
    if (privacyHidden && (inside(modalCross_, p) || inside(btnOk_, p))) {
        closePrivacy();
        return false;
    }
    // The privacy link opens the maker's privacy page and sends the panel out.
    if (privacyHidden && visible(link_) && inside(link_, p)) {
        link_->setVisible(false);
        disableSceneTouch();
        promotion::openPrivacyPage(engine());
        after(kLinkGateDelay, [](mainAd& m) { m.reopen(); });
        const bool wasIn = policyShowing_;
        policyShowing_ = false;
        if (wasIn && popupTimeline_) popupTimeline_->play("policyOutGoing");
        setPrivacyByRule();
        return false;
    }
    // Anything else may still be one of the exit panel's buttons.
    exitTests(p);
    return false;
}

mainAd::BackKey mainAd::backKeyAction() const {
    const bool adIn = ad_ && ad_->opacity() > kAdTouchOpacity;
    const bool privacyHidden = !visible(privacyBtn_);
    const bool noImage = !startImageReady_ && !stripReady_;
    if (adIn && (startImageReady_ || stripReady_)) return BackKey::ClosePromotion;
    if (privacyHidden && noImage && !policyClosedOnce_) return BackKey::ClosePrivacyFirst;
    if (privacyHidden && noImage && policyPending_) return BackKey::ClosePrivacyAgain;
    if (exitShown_) return BackKey::CloseExitPanel;
    return BackKey::OpenExitPanel;
}

void mainAd::onKeyReleased(engine::KeyCode key) {
    if (!engine::isBackKey(key)) return;
    switch (backKeyAction()) {
        case BackKey::ClosePromotion:
            closePromotion(false);
            break;
        case BackKey::ClosePrivacyFirst:
            policyClosedOnce_ = true;
            closePrivacy();
            break;
        case BackKey::ClosePrivacyAgain:
            policyPending_ = false;
            closePrivacy();
            break;
        case BackKey::CloseExitPanel:
            closeExitPanel();
            break;
        case BackKey::OpenExitPanel:
            openExitPanel();
            break;
    }
}
