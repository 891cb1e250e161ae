#pragma once
// The base of every scene and overlay: the shared animations and touch gate, the sound
// switches (through the Music base; Animations holds a second Music of its own), and the
// interstitial-ad operations.
//
// The interstitial sequence: when an activity scene is built it covers itself with the
// ad-loading overlay (menu disabled), asks the host for an interstitial, and uncovers itself
// on a timer or when the host reports that the interstitial was closed. The timing comes
// from the stored "useCase", "load" and "show".

#include <string>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "game/bridge/HostBridge.h"
#include "game/scene_base/Animations.h"
#include "game/scene_base/Music.h"

namespace engine {
class Menu;
class ProgressBar;
class Sprite;
}  // namespace engine

class loadAd : public Animations, public Music {
public:
    explicit loadAd(engine::Engine& engine) : Animations(engine), Music(engine) {}
    // Remembers the scene layer and its button menu, and covers the layer with the ad overlay.
    void loadInterAd(engine::Layer* layer, engine::Menu* menu);
    // Builds the ad-loading overlay and schedules the interstitial.
    void showImage();
    // The node's own showImage(image) (frame animations) stays reachable beside it.
    using engine::Layer::showImage;
    // Host message handlers: "returnFromAD" is only logged; "onCloseReturn" (the interstitial
    // closed) cancels the pending timed steps and uncovers the scene.
    void returnFromAD(engine::Node* node, const HostDictionary& data);
    void onCloseReturn(engine::Node* node, const HostDictionary& data);

    // The overlay and its progress bar while they are up (nullptr once removed).
    engine::Sprite* adOverlay() const { return adOverlay_.get(); }
    engine::ProgressBar* adProgressBar() const { return adBar_.get(); }

protected:
    // Interstitial-ad state, empty when the object is made.
    engine::WeakRef<engine::Layer> adLayer_;
    engine::WeakRef<engine::Menu> adMenu_;
    engine::WeakRef<engine::Sprite> adOverlay_;
    engine::WeakRef<engine::ProgressBar> adBar_;
    // Positions from the visible size: centre, text background, strip and bar.
    engine::Vec2 adCentreAt_, adTextAt_, adStripAt_, adBarAt_;

private:
    // Registers "onCloseReturn" and asks the host to show the interstitial.
    void requestInterstitial();
    // "isOnLoading" false, "showAd", and the banner scale on the scene layer.
    void endLoading();
    // Removes the overlay if it is still up and enables the menu.
    void uncover();
};
