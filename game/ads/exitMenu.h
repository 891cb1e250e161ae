#pragma once
// The exit dialog of every scene after the main menu: an overlay layer that owns the back key.
// The first back press slides in a panel asking whether to leave ("yes" ends the process,
// "no" closes it); the next press closes it again. When the exit promotion is ready (its
// image downloaded in this run), the panel also shows two of the maker's apps as tiles of
// the exit image and a rate-us button, each opening a store page.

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

class exitMenu : public loadAd {
public:
    using loadAd::loadAd;
    // Builds the layer for a scene (`menu`: its buttons, `layer`: the scene layer); nullptr
    // when the layer cannot be initialised.
    static exitMenu* create(engine::Menu* menu, engine::Layer* layer);
    // The same as create().
    static exitMenu* createExitMenu(engine::Menu* menu, engine::Layer* layer);

    ~exitMenu() override;
    // Nothing happens when the scene's entry has finished.
    void onEntryFinished() override {}
    // Tests the panel's buttons in the coordinates of "text"; never claims the touch.
    bool onTouchBegan(const engine::Touch& touch) override;
    // The back key opens the panel, or closes it when it is open.
    virtual void onKeyReleased(engine::KeyCode key);
    using loadAd::init;
    // Keeps the scene's menu and layer, restarts the promotion fetch and starts building.
    virtual bool init(engine::Menu* menu, engine::Layer* layer);

    // Builds the plain panel (no promotion) and starts listening to the back key.
    void loadDefault();
    // The exit rules answered (or not): the promotion panel, or the plain one on failure.
    void onHttpRequestCompleted(engine::HttpClient* client, const engine::HttpResponse* response);
    // Does nothing.
    void exitEventHandler(engine::Ref* sender);

    // ---- state, for tests
    bool touchBlocked() const { return touchBlock_; }
    bool panelShown() const { return panelShown_; }
    bool promotionPanel() const { return panel_.promotion(); }
    int pair() const { return panel_.pair(); }
    bool listeningToKeys() const { return keyListener_.get() != nullptr; }
    engine::Node* panelText() const { return panel_.text(); }
    const std::array<std::string, 4>& exitNames() const { return panel_.names(); }

private:
    void listenToBackKey();
    void openPanel();
    // The closing steps; `pressed` is the panel button that closed it (None: the back key).
    void closePanel(ExitPanel::Button pressed);
    void restoreBannerState();

    engine::Menu* sceneMenu_ = nullptr;
    engine::Layer* sceneLayer_ = nullptr;
    bool onMain_ = false;
    bool loading_ = false;
    bool exitImageReady_ = false;
    bool touchBlock_ = true;
    bool panelShown_ = false;

    ExitPanel panel_;
    engine::RefPtr<engine::KeyListener> keyListener_;
};
