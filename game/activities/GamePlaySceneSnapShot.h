#pragma once
// The photo at the end of the play sequence: the dress-up capture shown full screen, a score
// panel that counts up to the saved coin total, a save button that captures the screen again
// and asks the host to keep the picture, and a home button back to the main menu. When the
// picture could not be written (by dress-up or by save), the scene shows what it has and a
// small notice that the photo was not saved; home and save stay on offer.

#include <string>

#include "game/scene_base/loadAd.h"

namespace engine {
class Label;
class Layer;
class Menu;
class MenuItem;
class ParticleSystem;
class Sprite;
}  // namespace engine

class GamePlaySceneSnapShot : public loadAd {
  public:
    using loadAd::loadAd;
    // The file in the writable directory that dress-up writes and this scene shows and saves.
    static constexpr const char* kPhotoFile = "GalleryImageName.png";
    // The notice shown while the photo on screen is not on the device.
    static constexpr const char* kNotSavedText = "The photo could not be saved";

    static engine::Scene* createScene(engine::Engine& engine);
    static GamePlaySceneSnapShot* create(engine::Engine& engine);

    bool init() override;
    // Grows the score panel, counts up to the coin total, shrinks it and restarts the sparkle.
    void scorePanelPopup();
    // The home and save buttons.
    void eventHandler(engine::MenuItem* sender);
    // Completion of the save capture.
    void onScreenShot(bool succeeded, const std::string& file);

    // ---- nodes and state, read by tests
    engine::MenuItem* homeItem = nullptr;
    engine::MenuItem* saveItem = nullptr;
    engine::Menu* menu = nullptr;
    engine::Sprite* blackBand = nullptr;
    engine::Layer* exitLayer = nullptr;
    engine::Sprite* photo = nullptr;
    engine::ParticleSystem* popupSparkle = nullptr;
    engine::Sprite* scorePanel = nullptr;
    engine::Label* scoreLabel = nullptr;
    // The notice that the photo was not saved, made when first needed: its strip and text.
    engine::Sprite* notice = nullptr;
    engine::Label* noticeText = nullptr;
    int coinTotal = 0;
    int shownCount = 0;

  private:
    // One step of the counter, run every frame on the label.
    void countTick();
    // Shows or hides the notice that the photo was not saved.
    void showNotice(bool shown);

    bool panelHiddenForSave_ = false;  // the score panel was showing when save hid it
};
