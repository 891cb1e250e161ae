#pragma once
// The main menu's start-up popup: an overlay layer over the main menu that carries the start
// promotion (a picture of one of the maker's apps that slides in and opens its store page),
// the new-apps strip (four app tiles shown in turn, each opening its store page), the privacy
// button and panel (with a link to the maker's privacy page), and the main menu's exit panel,
// which the back key opens and closes. On the main menu it is the only receiver of the back key.
//
// Everything it shows comes from the promotion fetched during the splash: without it (no
// network, a failed request) the privacy panel comes in by itself and the exit panel is the
// plain one.

#include <array>
#include <string>

#include "engine/core/Ref.h"
#include "game/ads/ExitPanel.h"
#include "game/scene_base/loadAd.h"

namespace engine {
class HttpClient;
class KeyListener;
class Menu;
class Node;
class Sprite;
class Timeline;
struct HttpResponse;
enum class KeyCode;
}  // namespace engine

class mainAd : public loadAd {
public:
    using loadAd::loadAd;
    // Builds the popup for the main menu (`menu`: its buttons, `layer`: the main-menu layer);
    // nullptr when the layer cannot be initialised.
    static mainAd* create(engine::Menu* menu, engine::Layer* layer);
    // The same as create().
    static mainAd* createmainAd(engine::Menu* menu, engine::Layer* layer);

    ~mainAd() override;
    // Nothing happens when the scene's entry has finished.
    void onEntryFinished() override {}
    // The popup's pictures, buttons and panels, tested in a fixed order; never claims the touch.
    bool onTouchBegan(const engine::Touch& touch) override;
    // The back key: closes what is in, or opens the exit panel.
    virtual void onKeyReleased(engine::KeyCode key);
    using loadAd::init;
    // Keeps the menu and the main-menu layer, builds the popup and starts on both rule files.
    virtual bool init(engine::Menu* menu, engine::Layer* layer);

    // No start rules: the privacy panel comes in.
    void loadDefault();
    // No exit promotion: the plain exit panel, and the back key starts to answer.
    void loadDefault2();
    // Shows the strip's tiles in turn, one every 0.7 s, forever.
    void animateNewApps();
    // The start rules answered (or not).
    void onHttpRequestCompleted(engine::HttpClient* client, const engine::HttpResponse* response);
    // The exit rules answered (or not).
    void onHttpRequestCompleted2(engine::HttpClient* client, const engine::HttpResponse* response);
    // Does nothing.
    void exitEventHandler(engine::Ref* sender);

    // ---- state, for tests
    bool touchBlocked() const { return touchBlock_; }
    bool exitShown() const { return exitShown_; }
    bool policyShowing() const { return policyShowing_; }
    bool policyClosedOnce() const { return policyClosedOnce_; }
    bool policyPending() const { return policyPending_; }
    bool firstSwitch() const { return firstSwitch_; }
    bool secondSwitch() const { return secondSwitch_; }
    int stripIndex() const { return stripIndex_; }
    bool listeningToKeys() const { return keyListener_.get() != nullptr; }
    const ExitPanel& exitPanel() const { return exitPanel_; }
    engine::Node* popupNode(const char* name) const;

private:
    // What the back key does, in the order it looks: the start promotion's picture goes out
    // while it is fully in; with neither promotion picture downloaded the privacy panel that
    // came in by itself is closed by the back key up to twice; then the exit panel closes if
    // open, and opens otherwise.
    enum class BackKey { ClosePromotion, ClosePrivacyFirst, ClosePrivacyAgain, CloseExitPanel, OpenExitPanel };
    BackKey backKeyAction() const;

    void listenToBackKey();
    // The privacy button shown unless the first switch is off and the second on.
    void setPrivacyByRule();
    // Runs `then` after `seconds` on this layer, if the layer is still there.
    void after(double seconds, std::function<void(mainAd&)> then);
    // Gate open and the main menu's buttons live again, unless the exit panel has come in
    // since the close that scheduled it (its own close reopens them).
    void reopen();
    // The main menu's buttons live again, unless a panel still lies over them.
    void enableMenu();
    // The start promotion's picture is in and has not been sent out.
    bool pictureOverMenu() const;
    // The start promotion leaves (its cross, or the back key); `storePage` opens as it goes.
    void closePromotion(bool storePage);
    // The privacy panel leaves (its cross or OK, the back key).
    void closePrivacy();
    void openExitPanel();
    // The exit panel's close by the back key.
    void closeExitPanel();
    // The exit panel's buttons (the touch's exit tests).
    void exitTests(engine::Vec2 location);
    void showStripTile();

    engine::Menu* menu_ = nullptr;
    engine::Layer* mainLayer_ = nullptr;

    // Every touch is ignored while on: the first moments after the popup is built, or until
    // the exit panel is ready if that comes first.
    bool touchBlock_ = true;

    // What lies over the main menu's buttons. These are not one state: a late answer from
    // the server can bring the privacy panel in while the exit panel is open, and the back
    // key can open the exit panel while the picture is still sliding in.
    bool exitShown_ = false;      // the exit panel is open
    bool policyShowing_ = false;  // the privacy panel is in
    bool pictureShown_ = false;   // the start promotion's picture was sent in and not out

    // The back key's closes of the privacy panel that came in by itself: the first one, and
    // a second one that the plain exit panel's arrival takes away.
    bool policyClosedOnce_ = false;
    bool policyPending_ = true;

    // Fields 1 and 2 of the start rules: whether the promotion or the privacy panel comes in.
    bool firstSwitch_ = false;
    bool secondSwitch_ = true;

    // Copies taken when the popup is built: which promotion pictures were downloaded in this
    // run, and whether the game is on the main menu.
    bool startImageReady_ = false;
    bool stripReady_ = false;
    bool exitImageReady_ = false;
    bool onMain_ = false;
    // Whether the ad-loading overlay is up, read again at each close of the exit panel; with
    // it (or on the main menu) the banner stays hidden.
    bool loading_ = false;
    int stripIndex_ = 0;
    int tileSize_ = 120;
    std::string startRules_;
    std::string exitRules_;
    std::array<std::string, 4> stripNames_;
    std::string promotedApp_;
    std::string stripImagePath_;

    engine::Node* popupRoot_ = nullptr;
    engine::RefPtr<engine::Timeline> popupTimeline_;
    engine::Sprite* ad_ = nullptr;
    engine::Node* adCross_ = nullptr;
    engine::Sprite* newImg_ = nullptr;
    engine::Node* newAppImages_ = nullptr;
    engine::Node* privacyBtn_ = nullptr;
    engine::Node* modal_ = nullptr;
    engine::Node* modalCross_ = nullptr;
    engine::Node* link_ = nullptr;
    engine::Node* btnOk_ = nullptr;

    ExitPanel exitPanel_;
    engine::RefPtr<engine::KeyListener> keyListener_;
};
