#pragma once
// The activity hub: a picture two screens wide that scrolls sideways, with seven activity
// buttons on it. A tap selects an activity (its button shrinks and the next button starts to
// shake); next opens the selected activity, or the jewelry shop when none is selected yet;
// back returns to the main menu.

#include <array>

#include "engine/core/Math.h"
#include "game/scene_base/loadAd.h"

namespace engine {
class Layer;
class Menu;
class MenuItem;
class ScrollView;
class Sprite;
}  // namespace engine

class GamePlaySceneSelection : public loadAd {
  public:
    using loadAd::loadAd;
    static constexpr int kActivityCount = 7;

    static engine::Scene* createScene(engine::Engine& engine);
    static GamePlaySceneSelection* create(engine::Engine& engine);
    bool init() override;
    // The preview pan: the picture opens on its right half and pans slowly to the left half.
    void onEntryFinished() override;

    // The callback of all nine buttons.
    void eventHandler(engine::MenuItem* sender);

    // ---- state, read by tests
    engine::ScrollView* scroller = nullptr;
    engine::Sprite* background = nullptr;
    std::array<engine::MenuItem*, kActivityCount> activityButtons{};
    std::array<engine::Vec2, kActivityCount> activityPositions{};
    engine::Menu* activityMenu = nullptr;
    engine::MenuItem* backButton = nullptr;
    engine::MenuItem* nextButton = nullptr;
    engine::Menu* navigationMenu = nullptr;
    engine::Sprite* blackBand = nullptr;
    engine::Layer* exitLayer = nullptr;
    // -1 until an activity is tapped, then 1 to 7.
    int selectedActivity = -1;
};
