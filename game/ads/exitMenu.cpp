#include "game/ads/exitMenu.h"

#include <new>

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/net/HttpClient.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Menu.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/scene/Timeline.h"
#include "engine/store/KeyValueStore.h"
#include "game/ads/Promotion.h"
#include "game/app/Keys.h"
#include "game/bridge/HostBridge.h"
#include "game/bridge/HostMessages.h"

using namespace engine::act;

namespace {

constexpr const char* kPlainPanel = "exitMenu.csb";
constexpr const char* kPromotionPanel = "exitMenuPort.csb";
constexpr int kPanelGlobalZ = 20;
constexpr int kKeyPriority = 3;
constexpr double kTouchBlockTime = 1.0;
constexpr double kGateDelay = 0.5;

bool hit(engine::Node* button, engine::Vec2 inText) { return button && button->boundingBox().contains(inText); }

}  // namespace

exitMenu* exitMenu::create(engine::Menu* menu, engine::Layer* layer) {
    exitMenu* made = new (std::nothrow) exitMenu();
    if (!made) return nullptr;
    if (!made->init(menu, layer)) {
        made->release();
        return nullptr;
    }
    made->autorelease();
    return made;
}

exitMenu* exitMenu::createExitMenu(engine::Menu* menu, engine::Layer* layer) { return create(menu, layer); }

exitMenu::~exitMenu() {
    // The key listener has a fixed priority, not this node's: it goes with the layer.
    if (keyListener_ && engine::Engine::exists()) engine::Engine::get().events().remove(keyListener_.get());
}

bool exitMenu::init(engine::Menu* menu, engine::Layer* layer) {
    if (!Layer::init()) return false;
    engine::KeyValueStore& store = engine::Engine::get().store();
    sceneMenu_ = menu;
    sceneLayer_ = layer;
    onMain_ = store.getBool(keys::isOnMain);
    loading_ = store.getBool(keys::isOnLoading);
    exitImageReady_ = store.getBool(keys::downloadExitImageComplete);

    listenToTouches(true);

    Promotion::instance()->callForLinks();

    sendHostMessage(host::showAd);
    if (layer) setSceneScale(layer);
    restoreBannerState();

    touchBlock_ = true;
    pair_ = 0;
    engine::WeakRef<exitMenu> self(this);
    runAction(sequence(wait(kTouchBlockTime), call([self] {
                           if (exitMenu* m = self.get()) m->touchBlock_ = false;
                       })));

    if (!exitImageReady_) {
        loadDefault();
    } else {
        bool sent = promotion::requestRules(
            promotion::kExitRulesPath, [self](engine::HttpClient* client, const engine::HttpResponse& response) {
                if (exitMenu* m = self.get()) m->onHttpRequestCompleted(client, &response);
            });
        if (!sent) onHttpRequestCompleted(nullptr, nullptr);
    }
    return true;
}

void exitMenu::restoreBannerState() {
    // On the main menu and under the ad-loading overlay the banner stays hidden.
    if (onMain_ || loading_) {
        sendHostMessage(host::hideAd);
        if (sceneLayer_) sceneLayer_->setScaleY(1);
    }
}

bool exitMenu::buildPanel(const char* file) {
    if (text_) return true;  // one panel per layer
    engine::LoadedTimeline loaded = engine::loadTimeline(file);
    if (!loaded) {
        engine::log("exit dialog: the panel \"%s\" could not be loaded", file);
        return false;
    }
    panelRoot_ = loaded.root;
    timeline_ = loaded.timeline;
    panelRoot_->setPosition(320, 480);
    panelRoot_->setAnchor({0.5f, 0.5f});
    panelRoot_->setGlobalZ(kPanelGlobalZ);
    addChild(panelRoot_, 0);
    panelRoot_->runAction(loaded.timeline);
    loaded.timeline->gotoFrameAndPause(0);
    text_ = panelRoot_->findByName("text");
    if (text_) {
        yes_ = text_->findByName("yes");
        no_ = text_->findByName("no");
    }
    return true;
}

void exitMenu::listenToBackKey() {
    if (keyListener_) return;
    engine::WeakRef<exitMenu> self(this);
    engine::KeyListener* listener = engine::KeyListener::create();
    listener->onReleased = [self](engine::KeyCode key) {
        if (exitMenu* m = self.get()) m->onKeyReleased(key);
    };
    keyListener_ = listener;
    engine::Engine::get().events().add(listener, kKeyPriority);
}

void exitMenu::loadDefault() {
    touchBlock_ = false;
    panelShown_ = false;
    listenToBackKey();
    buildPanel(kPlainPanel);
}

void exitMenu::onHttpRequestCompleted(engine::HttpClient*, const engine::HttpResponse* response) {
    if (text_) return;  // a panel is already up
    if (!response || response->status != 200 || !response->error.empty()) {
        loadDefault();
        return;
    }
    engine::KeyValueStore& store = engine::Engine::get().store();
    // The answer only says that the server is there; the stored rules are what counts.
    std::string rules = store.getString(keys::rulesExitMetaResponce);
    std::optional<promotion::ExitRules> parsed = promotion::parseExitRules(rules);
    if (!parsed) {
        // Nothing usable is stored (the image's download failed since): the plain panel.
        loadDefault();
        return;
    }
    if (!buildPanel(kPromotionPanel)) {
        loadDefault();
        return;
    }
    if (text_) {
        rateus_ = text_->findByName("rateus");
        exitAd0_ = dynamic_cast<engine::Sprite*>(text_->findByName("exitAd_0"));
        exitAd1_ = dynamic_cast<engine::Sprite*>(text_->findByName("exitAd_1"));
    }
    exitNames_ = parsed->names;
    touchBlock_ = false;
    panelShown_ = false;
    listenToBackKey();
    exitImagePath_ = store.getString(keys::exitImagePath, promotion::kNull);
    for (engine::Sprite* tile : {exitAd0_, exitAd1_})
        if (tile) tile->setImageFile(exitImagePath_);
}

void exitMenu::exitEventHandler(engine::Ref*) {}

void exitMenu::showTiles() {
    engine::RefPtr<engine::Texture> sheet = engine::RenderServices::get().textures().get(exitImagePath_);
    const int edge = promotion::kExitTile;
    // A sheet too small for its tiles shows nothing rather than a wrong picture.
    bool fits = sheet && sheet->width() >= 2 * edge && sheet->height() >= 2 * edge;
    engine::Sprite* tiles[2] = {exitAd0_, exitAd1_};
    for (int column = 0; column < 2; ++column) {
        if (!tiles[column]) continue;
        if (fits)
            tiles[column]->setTextureRect(sheet, promotion::sheetTile(pair_ * 2 + column, edge));
        else
            tiles[column]->setFrame(nullptr);
    }
}

void exitMenu::openPanel() {
    if (exitAd0_) {
        pair_ = engine::Engine::get().random().range(0, 1);
        showTiles();
    }
    panelShown_ = true;
    sendHostMessage(host::hideAd);
    if (sceneLayer_) sceneLayer_->setScaleY(1);
    disableSceneTouch();
    if (timeline_) timeline_->play("exitIn");
    if (sceneMenu_) sceneMenu_->setEnabled(false);
}

void exitMenu::closePanel(const std::string& storePage) {
    panelShown_ = false;
    loading_ = engine::Engine::get().store().getBool(keys::isOnLoading);
    sendHostMessage(host::showAd);
    if (sceneLayer_) setSceneScale(sceneLayer_);
    restoreBannerState();
    if (!storePage.empty()) promotion::openStorePage(storePage);
    engine::WeakRef<exitMenu> self(this);
    runAction(sequence(wait(kGateDelay), call([self] {
                           if (exitMenu* m = self.get()) m->enableSceneTouch();
                       })));
    if (timeline_) timeline_->play("exitOut");
    if (sceneMenu_) sceneMenu_->setEnabled(true);
}

void exitMenu::closeForTile(int column) {
    panelShown_ = false;
    loading_ = engine::Engine::get().store().getBool(keys::isOnLoading);
    sendHostMessage(host::showAd);
    if (sceneLayer_) setSceneScale(sceneLayer_);
    restoreBannerState();
    std::string name = exitNames_[static_cast<size_t>(pair_ * 2 + column)];
    engine::WeakRef<exitMenu> self(this);
    runAction(sequence(call([self, name] {
                           if (exitMenu* m = self.get()) m->panelShown_ = false;
                           promotion::openStorePage(name);
                       }),
                       wait(kGateDelay), call([self] {
                           if (exitMenu* m = self.get()) m->enableSceneTouch();
                       })));
    if (timeline_) timeline_->play("exitOut");
    if (sceneMenu_) sceneMenu_->setEnabled(true);
}

void exitMenu::onKeyReleased(engine::KeyCode key) {
    if (!engine::isBackKey(key)) return;
    if (!panelShown_)
        openPanel();
    else
        closePanel();
}

bool exitMenu::onTouchBegan(const engine::Touch& touch) {
    if (touchBlock_ || !text_) return false;
    engine::Vec2 p = text_->toNodeSpace(touch.location);
    if (hit(no_, p)) {
        closePanel();
    } else if (hit(rateus_, p)) {
        closePanel(promotion::kOwnPackage);
    } else if (hit(exitAd0_, p)) {
        closeForTile(0);
    } else if (hit(exitAd1_, p)) {
        closeForTile(1);
    } else if (hit(yes_, p)) {
        engine::Engine::get().requestExit(0);
    }
    return false;
}
