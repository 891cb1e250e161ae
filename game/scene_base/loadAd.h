#pragma once
// The base of every scene and overlay: the shared animations and touch gate, the sound
// switches (through the Music base; Animations holds a second Music of its own), and the
// interstitial-ad operations.

#include <map>
#include <string>

#include "game/scene_base/Animations.h"
#include "game/scene_base/Music.h"

namespace engine {
class Menu;
class Sprite;
}  // namespace engine

class loadAd : public Animations, public Music {
public:
    // Remembers the scene layer and its button menu, and covers the layer with the ad overlay.
    void loadInterAd(engine::Layer* layer, engine::Menu* menu);
    // Builds the ad-loading overlay and schedules the interstitial.
    void showImage();
    // Host message handlers.
    void returnFromAD(engine::Node* node, const std::map<std::string, std::string>& data);
    void onCloseReturn(engine::Node* node, const std::map<std::string, std::string>& data);

protected:
    // Interstitial-ad state, cleared when the object is made.
    engine::Layer* adLayer_ = nullptr;
    engine::Menu* adMenu_ = nullptr;
    engine::Sprite* adOverlay_ = nullptr;
};
