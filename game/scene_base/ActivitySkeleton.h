#pragma once
// The frame every activity scene is built on: back and next buttons with their handler, the
// black band above the design area, the exit dialog, the particle systems (explosion, texture
// sparkle, touch sparkle, completion sparkle, popup sparkle) and the pulsing hint circle.
// Each scene owns one and calls it with its own positions, level and neighbours.

#include <functional>

#include "engine/core/Math.h"

namespace engine {
class Engine;
class Layer;
class Menu;
class MenuItem;
class ParticleSystem;
class Scene;
class Sprite;
struct Touch;
}  // namespace engine

class loadAd;

// Adds the black band that covers the strip above the design area (where a shrunken layer
// leaves room for the banner) to `layer` at z 20, and returns it.
engine::Sprite* addBlackBand(engine::Layer* layer);

struct ActivityLayout {
    engine::Vec2 backAt;
    engine::Vec2 nextAt;
    int level = 0;  // written to "kLevelSelected"
    std::function<engine::Scene*(engine::Engine&)> previous;
    std::function<engine::Scene*(engine::Engine&)> next;
    // Makes the scene's exit dialog from its buttons and its layer (nullptr: none); the
    // skeleton adds it on top.
    std::function<engine::Layer*(engine::Menu*, engine::Layer*)> exitDialog;
    // Optional steps of the scene's own inside the build: right after the exit dialog is
    // added, and right after the particle systems (before the level and coin keys).
    std::function<void()> afterExitDialog;
    std::function<void()> afterParticles;
};

class ActivitySkeleton {
public:
    // Builds the frame on `scene` after its layer has been initialised, up to and including the
    // level and coin keys: texture cache emptied, banner scale, touch listener, buttons and
    // interstitial hook, black band, exit dialog, particle systems. `onButton` is the scene's
    // eventHandler, which normally calls eventHandler() here.
    void build(loadAd* scene, const ActivityLayout& layout, std::function<void(engine::MenuItem*)> onButton);
    // Adds the hint circle (hidden, pulsing) at z 30.
    engine::Sprite* addHintCircle(engine::Vec2 at);
    // Moves the touch sparkle to the touch point on the layer and restarts it.
    void burstSparkle(const engine::Touch& touch);
    // The shared back and next handler: stop, sound, listeners, frames, and the scene change.
    void eventHandler(engine::MenuItem* sender);

    engine::Menu* menu = nullptr;
    engine::MenuItem* backButton = nullptr;
    engine::MenuItem* nextButton = nullptr;
    engine::Sprite* blackBand = nullptr;
    engine::Layer* exitLayer = nullptr;
    engine::ParticleSystem* explosion = nullptr;
    engine::ParticleSystem* textureSparkle = nullptr;
    engine::ParticleSystem* touchSparkle = nullptr;
    engine::ParticleSystem* completionSparkle = nullptr;
    engine::ParticleSystem* popupSparkle = nullptr;
    engine::Sprite* hintCircle = nullptr;
    // Set when a coin collection loaded the coin sheet; leaving then empties the frame cache.
    bool coinFramesLoaded = false;

private:
    void leaveTo(engine::MenuItem* pressed, const std::function<engine::Scene*(engine::Engine&)>& make);
    loadAd* scene_ = nullptr;
    ActivityLayout layout_;
};
