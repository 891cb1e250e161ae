#pragma once
// The title screen. It starts the background music (which then plays for the rest of the
// run), shows the title artwork with a short staged entrance, and offers two buttons: play,
// which leads to the activity hub, and more fun, which opens the maker's page of apps in the
// app store. The start-up promotion popup lies over it and answers the back key here.

#include <array>

#include "engine/core/Math.h"
#include "game/scene_base/loadAd.h"

namespace engine {
class Menu;
class MenuItem;
class ParticleSystem;
class Sprite;
}  // namespace engine

class mainAd;

class MainMenu : public loadAd {
public:
    static engine::Scene* createScene(engine::Engine& engine);
    static MainMenu* create(engine::Engine& engine);
    explicit MainMenu(engine::Engine& engine);
    bool init() override;
    // The entrance: the main-page sound, the play button's pulse and the staged artwork.
    void onEntryFinished() override;
    // Places the touch sparkle; never claims the touch.
    bool onTouchBegan(const engine::Touch& touch) override;
    // Both buttons: play leads to the hub, more fun opens the maker's store page.
    void eventHandler(engine::MenuItem* sender);

    // Children of the layer, owned by the tree.
    engine::Sprite* background = nullptr;
    engine::Sprite* title = nullptr;
    std::array<engine::Sprite*, 4> artwork{};
    // Where artwork 1 to 4 rest.
    std::array<engine::Vec2, 4> artworkPositions{};
    engine::MenuItem* playButton = nullptr;
    engine::MenuItem* moreFunButton = nullptr;
    engine::Menu* menu = nullptr;
    engine::ParticleSystem* playBurst = nullptr;
    engine::ParticleSystem* touchSparkle = nullptr;
    engine::ParticleSystem* flower = nullptr;
    engine::Sprite* blackBand = nullptr;
    engine::Sprite* eye = nullptr;
    mainAd* popup = nullptr;

private:
    // The last step of the entrance: artwork 3 replaces artwork 2, the eye blinks and the
    // title starts its loop.
    void finishEntrance();
};
