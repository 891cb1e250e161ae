#include "game/activities/GamePlaySceneSnapShot.h"

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItemImage.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/ScreenCapture.h"
#include "engine/scene/Sprite.h"
#include "engine/store/KeyValueStore.h"
#include "game/ads/exitMenu.h"
#include "game/common/HostMessages.h"
#include "game/common/Keys.h"
#include "game/common/SceneDirectory.h"
#include "game/scene_base/SceneFactory.h"
#include "game/scene_base/ActivitySkeleton.h"

using namespace engine::act;

namespace {

constexpr const char* kSelection = "sounds/selection.mp3";
constexpr const char* kCamera = "sounds/camera.mp3";
constexpr const char* kCompletion = "sounds/completion.mp3";
constexpr const char* kScoreFont = "fonts/ARLRDBD_0.TTF";
constexpr float kScoreFontSize = 80;
constexpr engine::Color4B kYellow{255, 255, 0, 255};

constexpr int kPhotoZ = 0;
constexpr int kMenuZ = 5;
constexpr int kPanelZ = 10;
constexpr int kNoticeZ = 15;
constexpr float kNoticeFontSize = 24;
constexpr engine::Size kNoticeSize{420, 40};
constexpr int kTopZ = 100;
constexpr double kLeaveFade = 0.5;

}  // namespace

engine::Scene* GamePlaySceneSnapShot::createScene(engine::Engine& engine) {
    return createSceneOf<GamePlaySceneSnapShot>(engine, "GamePlaySceneSnapShot");
}

GamePlaySceneSnapShot* GamePlaySceneSnapShot::create(engine::Engine& engine) {
    return createLayerOf<GamePlaySceneSnapShot>(engine);
}

bool GamePlaySceneSnapShot::init() {
    if (!Layer::init()) return false;
    engine::Engine& e = engine();

    popupSparkle = engine::ParticleSystem::create(engine(), "Partical_Plist/Untitled 3.plist");
    addChild(popupSparkle, kTopZ);
    popupSparkle->stopSystem();

    auto onButton = [this](engine::MenuItem* sender) { eventHandler(sender); };
    homeItem = engine::menuItemWithImages(engine(), "home.png", "home.png", onButton);
    homeItem->setPosition(100, 150);
    scaleUpDown(homeItem, 0.3f, 1.1f, 1.0f);
    saveItem = engine::menuItemWithImages(engine(), "save.png", "save.png", onButton);
    saveItem->setPosition(100, 350);
    scaleUpDown(saveItem, 0.3f, 1.1f, 1.0f);

    menu = engine::Menu::create(engine(), {homeItem, saveItem});
    menu->setPosition(0, 0);
    addChild(menu, kMenuZ);

    blackBand = addBlackBand(this);

    exitLayer = exitMenu::create(menu, this);
    if (exitLayer) addChild(exitLayer, kTopZ);

    // The last capture into the file may have failed (a full disk, read-only storage): the
    // file then holds an older picture or none, so the picture drawn is shown from memory.
    const engine::ScreenCapture::Outcome* last = engine::ScreenCapture::of(e).lastOutcome(kPhotoFile);
    const std::string photoPath = e.files().writablePath(kPhotoFile);
    if (last && !last->written) {
        engine::log("photo scene: the photo was not saved; showing it from memory");
        photo = last->picture ? engine::Sprite::createWithTexture(e, engine::Texture::create(*last->picture))
                              : engine::Sprite::createEmpty(e);
        showNotice(true);
    } else {
        // The file is rewritten by every capture, so a cached copy of an earlier one is
        // dropped before it is read.
        engine::RenderServices::of(engine()).textures().forget(photoPath);
        photo = engine::Sprite::create(engine(), photoPath);
    }
    photo->setAnchor({0, 0});
    photo->setPosition(0, 0);
    // Stretched to the window as scenes see it (the design size), whatever the real window.
    const engine::Size window = e.stage().designSizeInPixels();
    const engine::Size picture = photo->contentSize();
    if (picture.width > 0 && picture.height > 0) {
        photo->setScale(window.width / picture.width, window.height / picture.height);
    } else {
        // No picture to stretch: the sprite stays empty and the rest of the scene works.
        engine::log("photo scene: no picture in %s", photoPath.c_str());
    }
    addChild(photo, kPhotoZ);

    runAction(sequence(wait(0.5), call([this] { scorePanelPopup(); })));

    engine::RenderServices::of(engine()).textures().purgeUnused();
    return true;
}

// The panel is full size after 0.8 s, when the counter starts, begins to shrink at 7.8 s and is
// gone at 8.5 s, when the sparkle and the completion sound start.
void GamePlaySceneSnapShot::scorePanelPopup() {
    const engine::Size window = engine().stage().designSizeInPixels();
    scorePanel = engine::Sprite::create(engine(), "coinSystem/scoor 2.png");
    scorePanel->setPosition(window.width * 0.5f, window.height * 0.5f);
    addChild(scorePanel, kPanelZ);
    scorePanel->setScale(0);

    // Read once, so the count has a fixed end even if the store changes while the panel is open.
    coinTotal = engine().store().getInt(keys::kCollectedCoins);

    scoreLabel = engine::Label::create(engine(), "", kScoreFont, kScoreFontSize);
    scoreLabel->setTextColor(kYellow);
    scoreLabel->setPosition(210, 136);
    // As a child of the panel the label grows and shrinks with it, and its position is measured
    // inside the panel.
    scorePanel->addChild(scoreLabel);

    // The counter runs as the label's own action, so the 7 s wait passes while it counts.
    scorePanel->runAction(sequence(wait(0.1), scaleTo(0.7, 1.0f),
                                   call([this] { scoreLabel->runAction(forever(call([this] { countTick(); }))); }),
                                   wait(7.0), scaleTo(0.7, 0.0f), call([this] {
                                       popupSparkle->resetSystem();
                                       playEffect(kCompletion);
                                   })));
}

// Shows the number first and then advances it. With a total of 3, four calls show 0, 1, 2 and 3,
// and the fifth finds 4 > 3 and stops the action. A total of 0 still shows "0".
void GamePlaySceneSnapShot::countTick() {
    if (shownCount > coinTotal) {
        scoreLabel->stopAllActions();
        return;
    }
    scoreLabel->setText(std::to_string(shownCount));
    ++shownCount;
}

void GamePlaySceneSnapShot::eventHandler(engine::MenuItem* sender) {
    engine::Engine& e = engine();
    if (sender == homeItem) {
        stopAllEffect();
        playEffect(kSelection);
        e.events().removeAll();
        homeItem->setEnabled(false);
        e.stage().replace(sceneNamed(engine(), "MainMenu"), kLeaveFade);
    } else if (sender == saveItem) {
        stopAllEffect();
        playEffect(kSelection);
        saveItem->setEnabled(false);
        menu->setVisible(false);
        playEffect(kCamera);
        // The keepsake holds the photo, not the coin box or the notice; the panel comes back
        // when the capture has reported, the notice only if the save fails.
        panelHiddenForSave_ = scorePanel && scorePanel->isVisible();
        if (panelHiddenForSave_) scorePanel->setVisible(false);
        showNotice(false);
        // The capture reports at a later frame; by then the scene may have been left.
        engine::WeakRef<GamePlaySceneSnapShot> self(this);
        engine::ScreenCapture::Options options;
        options.fullSize = this;  // the whole design area, even under a banner strip
        engine::ScreenCapture::of(engine()).capture(
            kPhotoFile,
            [self](bool succeeded, const std::string& file) {
                if (GamePlaySceneSnapShot* scene = self.get()) scene->onScreenShot(succeeded, file);
            },
            options);
    }
}

void GamePlaySceneSnapShot::onScreenShot(bool succeeded, const std::string& file) {
    if (panelHiddenForSave_) scorePanel->setVisible(true);
    panelHiddenForSave_ = false;
    if (!succeeded) {
        // Nothing was kept: no message to the host, and save may be tried again.
        engine::log("photo scene: the capture into %s failed", file.c_str());
        saveItem->setEnabled(true);
        menu->setVisible(true);
        showNotice(true);
        return;
    }
    sendHostMessage(engine(), host::savePhoto);
    menu->setVisible(true);
}

void GamePlaySceneSnapShot::showNotice(bool shown) {
    if (!shown && !notice) return;
    if (!notice) {
        // A line of white text on a dark strip at the foot of the picture, between the corners.
        notice = engine::Sprite::create(engine(), "black.png");
        const engine::Size strip = notice->contentSize();
        if (strip.width > 0 && strip.height > 0)
            notice->setScale(kNoticeSize.width / strip.width, kNoticeSize.height / strip.height);
        notice->setOpacity(150);
        notice->setPosition(320, 40);
        addChild(notice, kNoticeZ);
        noticeText = engine::Label::create(engine(), kNotSavedText, kScoreFont, kNoticeFontSize);
        noticeText->setTextColor(engine::Color4B{255, 255, 255, 255});
        noticeText->setPosition(320, 40);
        addChild(noticeText, kNoticeZ);
    }
    notice->setVisible(shown);
    noticeText->setVisible(shown);
}
