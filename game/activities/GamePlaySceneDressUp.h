#pragma once
// The last activity, dress-up: four category buttons open a sliding panel of thumbnails
// (dresses, earrings, hair pins, necklaces; twelve each, three a page); a thumbnail puts its
// item on the girl in place of the previous one of that category. The camera captures the
// screen into "GalleryImageName.png" and leads to the photo scene (which, when the file could
// not be written, shows the picture from memory and says so). Home leads to the main menu,
// back to the mirror try-on.
// No coin bar, no ads, no stored keys.

#include <array>
#include <string>
#include <vector>

#include "game/scene_base/loadAd.h"

namespace engine {
class Menu;
class MenuItem;
class ParticleSystem;
class Sprite;
}  // namespace engine

class GamePlaySceneDressUp : public loadAd {
  public:
    static engine::Scene* createScene(engine::Engine& engine);
    static GamePlaySceneDressUp* create(engine::Engine& engine);
    explicit GamePlaySceneDressUp(engine::Engine& engine);
    ~GamePlaySceneDressUp() override;

    void onEntryFinished() override;
    bool init() override;
    // Touches do nothing here: every interaction goes through menu items.
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    void onTouchCancelled(const engine::Touch& touch) override;

    void loadMenuItemImage();
    // Home and back.
    void eventHandler(engine::MenuItem* sender);
    // The camera.
    void forwardButtonTapped();
    void onScreenShot(bool succeeded, const std::string& file);
    // A category button: opens a fresh panel of that category at its first page.
    void loadLeftScrollView(engine::MenuItem* sender);
    void loadLeftMenusList();
    void updateLeftMenusList();
    void upperArrowButtonTapped(engine::MenuItem* sender);
    void lowerArrowButtonTapped(engine::MenuItem* sender);
    // A thumbnail: its item is worn in place of the category's previous one.
    void leftMenuListButtonTapped(engine::MenuItem* sender);

    // ---- state, read by tests
    int currentCategory = 0;                     // tag 1..4 of the last category pressed
    std::array<engine::Sprite*, 4> wornItems{};  // per category (index tag - 1)
    std::vector<std::string> thumbnailNames;
    int pageSize = 3;
    int firstShown = 0;
    float rowHeight = 170;
    engine::Sprite* panel = nullptr;
    engine::Node* listLayer = nullptr;
    engine::Menu* previousArrowMenu = nullptr;
    engine::Menu* nextArrowMenu = nullptr;

    engine::Sprite* background = nullptr;
    std::array<engine::Sprite*, 4> girlParts{};
    engine::Sprite* eyelids = nullptr;
    engine::Sprite* photoFrame = nullptr;
    engine::ParticleSystem* popupSparkle = nullptr;
    engine::Sprite* blackBand = nullptr;
    engine::Layer* exitLayer = nullptr;
    engine::Menu* menu = nullptr;
    engine::MenuItem* homeButton = nullptr;
    engine::MenuItem* backButton = nullptr;
    engine::MenuItem* cameraButton = nullptr;
    std::array<engine::MenuItem*, 4> categoryButtons{};
    bool leaving = false;  // a capture is under way or a scene change started
};
