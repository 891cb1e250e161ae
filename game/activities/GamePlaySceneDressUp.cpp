/*
 * Builds the dress-up layer and drives it through menu callbacks. A category button fills
 * thumbnailNames and builds a panel, the arrows move firstShown and rebuild the visible rows, and
 * a tapped thumbnail closes the panel and swaps the worn sprite. One category number ties these
 * steps together: it is the button's tag, currentCategory and the worn sprite's child tag, and
 * minus one it indexes kCategories and wornItems. The leaving flag is set by the camera, home and
 * back handlers and never cleared here, so once one of them has begun, category, thumbnail and
 * button presses are ignored.
 */
#include "game/activities/GamePlaySceneDressUp.h"

#include <cstdio>

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItemImage.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/ScreenCapture.h"
#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/common/SceneDirectory.h"
#include "game/scene_base/SceneFactory.h"
#include "game/scene_base/ActivitySkeleton.h"

using namespace engine::act;

namespace {

constexpr const char* kStartLine = "sounds/8th-dressup/speaking/start.mp3";
constexpr const char* kBuildSound = "sounds/startdress.mp3";
constexpr const char* kItemSelection = "Sounds/9th-scene-dressup/item_selection.mp3";
constexpr const char* kSelection = "sounds/selection.mp3";
constexpr const char* kCamera = "sounds/camera.mp3";
constexpr const char* kCaptureFile = "GalleryImageName.png";

// Draw order among the layer's direct children. The photo frame (20) lies above the panel (10) and
// the menu (13); the sparkle and the exit layer (100) lie above them all.
constexpr int kDressZ = 2;
constexpr int kPanelZ = 10;
constexpr int kMenuZ = 13;
constexpr int kFrameZ = 20;
constexpr int kTopZ = 100;
constexpr double kLeaveFade = 0.5;
constexpr double kPhotoFade = 0.8;
// Picture files are numbered from 1 to this count; at three a page it gives four pages.
constexpr int kThumbnails = 12;

// One row per category. Both patterns take a single int, and z orders the worn sprite among the
// layer's children, not within the panel.
struct Category {
    const char* thumbnail;  // printf pattern with the item number
    const char* worn;
    engine::Vec2 at;
    int z;
    const char* voice;
};

// The order is fixed by the button tags: the row at index tag - 1 belongs to that button, to its
// place in kCategoryButtonsAt and to its slot in wornItems. Reordering one means reordering all.
const std::array<Category, 4> kCategories{{
    {"dressup/dresses/t%i.png",
     "dressup/dresses/%i.png",
     {324, 378},
     1,
     "sounds/9th-scene-dressup/speaking/dress.mp3"},
    {"dressup/earrings/t%i.png",
     "dressup/earrings/%i.png",
     {360, 768},
     6,
     "sounds/9th-scene-dressup/speaking/ear rings.mp3"},
    {"dressup/headpins/t%i.png",
     "dressup/headpins/%i.png",
     {295, 842},
     7,
     "sounds/9th-scene-dressup/speaking/hair clip.mp3"},
    {"dressup/nickles/t%i.png",
     "dressup/nickles/%i.png",
     {357, 670},
     5,
     "sounds/9th-scene-dressup/speaking/necklace.mp3"},
}};

const std::array<engine::Vec2, 4> kCategoryButtonsAt{engine::Vec2(552, 788), engine::Vec2(552, 616),
                                                     engine::Vec2(552, 452), engine::Vec2(552, 272)};

// Fills a pattern's %i with n, so "dressup/dresses/t%i.png" and 3 give "dressup/dresses/t3.png". A
// result longer than 127 characters would be cut off, not overflow the buffer.
std::string formatName(const char* pattern, int n) {
    char buf[128];
    std::snprintf(buf, sizeof buf, pattern, n);
    return buf;
}

}  // namespace

engine::Scene* GamePlaySceneDressUp::createScene(engine::Engine& engine) {
    return createSceneOf<GamePlaySceneDressUp>(engine, "GamePlaySceneDressUp");
}

GamePlaySceneDressUp* GamePlaySceneDressUp::create(engine::Engine& engine) {
    return createLayerOf<GamePlaySceneDressUp>(engine);
}

GamePlaySceneDressUp::GamePlaySceneDressUp(engine::Engine& engine) : loadAd(engine) {}
GamePlaySceneDressUp::~GamePlaySceneDressUp() = default;

bool GamePlaySceneDressUp::init() {
    if (!Layer::init()) return false;

    engine::RenderServices::of(engine()).textures().purgeUnused();
    listenToTouches(true);
    rowHeight = 170;
    thumbnailNames.clear();

    background = engine::Sprite::create(engine(), "dressup/bg.png");
    background->setAnchor({0, 0});
    background->setPosition(0, 0);
    addChild(background, 0);

    // The first dress carries no category tag; it is still the worn dress.
    wornItems[0] = engine::Sprite::create(engine(), formatName(kCategories[0].worn, 1));
    wornItems[0]->setPosition(kCategories[0].at);
    addChild(wornItems[0], kDressZ);

    photoFrame = engine::Sprite::create(engine(), "frame.png");
    photoFrame->setPosition(320, 480);
    // Stays hidden until the camera is pressed, so that it appears in the photo but not during
    // play.
    photoFrame->setVisible(false);
    addChild(photoFrame, kFrameZ);

    static const std::array<engine::Vec2, 4> partsAt{engine::Vec2(312, 452), engine::Vec2(356, 795),
                                                     engine::Vec2(310, 524), engine::Vec2(433, 497)};
    for (int i = 0; i < 4; ++i) {
        girlParts[i] = engine::Sprite::create(engine(), "dressup/Items/" + std::to_string(i + 1) + ".png");
        girlParts[i]->setPosition(partsAt[i]);
        addChild(girlParts[i], 1);
    }
    // These two parts rise above the first dress (2) yet stay below earrings (6) and hair pins
    // (7); the other two keep 1.
    girlParts[2]->setLocalZ(5);
    girlParts[3]->setLocalZ(5);
    // An alias of the second girl part, not another sprite; the camera handler uses it to stop the
    // blink.
    eyelids = girlParts[1];
    eyeBlink(eyelids, 0.07f);

    popupSparkle = engine::ParticleSystem::create(engine(), "Partical_Plist/Untitled 3.plist");
    addChild(popupSparkle, kTopZ);
    // Kept silent until a thumbnail is chosen, when resetSystem starts the burst.
    popupSparkle->stopSystem();

    playEffect(kBuildSound);
    loadMenuItemImage();
    return true;
}

void GamePlaySceneDressUp::loadMenuItemImage() {
    // Home and back share this callback; eventHandler tells them apart by comparing the sender
    // with the stored pointers.
    auto onButton = [this](engine::MenuItem* sender) { eventHandler(sender); };
    homeButton = engine::menuItemWithImages(engine(), "home.png", "home.png", onButton);
    homeButton->setPosition(100, 86);
    backButton = engine::menuItemWithImages(engine(), "back_btn.png", "back_btn.png", onButton);
    backButton->setPosition(200, 820);

    std::vector<engine::MenuItem*> items{homeButton, backButton};
    for (int k = 0; k < 4; ++k) {
        const std::string n = std::to_string(k);
        engine::MenuItem* b =
            engine::menuItemWithImages(engine(), "dressup/Button/btn_" + n + ".png", "Dress/Button/btn_" + n + ".png",
                                       [this](engine::MenuItem* sender) { loadLeftScrollView(sender); });
        // Tags start at 1 because currentCategory uses 0 for no category pressed yet.
        b->setTag(k + 1);
        b->setPosition(kCategoryButtonsAt[k]);
        categoryButtons[k] = b;
        items.push_back(b);
    }
    cameraButton = engine::menuItemWithImages(engine(), "camera.png", "camera.png",
                                              [this](engine::MenuItem*) { forwardButtonTapped(); });
    cameraButton->setPosition(548, 96);
    items.push_back(cameraButton);

    menu = engine::Menu::create(engine(), items);
    menu->setPosition(0, 0);
    addChild(menu, kMenuZ);
    for (engine::MenuItem* b : categoryButtons) scaleUpDown(b, 0.3f, 1.1f, 1.0f);

    blackBand = addBlackBand(this);

    exitLayer = exitMenu::create(menu, this);
    // The exit layer is optional: when create gives null, the scene runs without it.
    if (exitLayer) addChild(exitLayer, kTopZ);
}

void GamePlaySceneDressUp::onEntryFinished() {
    loadAd::onEntryFinished();
    playEffect(kStartLine);
}

bool GamePlaySceneDressUp::onTouchBegan(const engine::Touch& touch) {
    (void)toNodeSpace(touch.location);
    // Leaves the touch unclaimed, so no drag is followed by this layer.
    return false;
}
void GamePlaySceneDressUp::onTouchMoved(const engine::Touch&) {}
void GamePlaySceneDressUp::onTouchEnded(const engine::Touch&) {}
void GamePlaySceneDressUp::onTouchCancelled(const engine::Touch& touch) {
    onTouchEnded(touch);
}

void GamePlaySceneDressUp::loadLeftScrollView(engine::MenuItem* sender) {
    const int tag = sender->tag();
    // The range check guards the kCategories[tag - 1] lookup below.
    if (leaving || tag < 1 || tag > 4) return;
    pageSize = 3;
    firstShown = 0;
    // The list and both arrows are descendants of the panel and go with it, so their pointers are
    // cleared at the same time.
    if (panel) {
        panel->removeFromParent();
        panel = nullptr;
        listLayer = nullptr;
        previousArrowMenu = nextArrowMenu = nullptr;
    }
    thumbnailNames.clear();
    for (int i = 1; i <= kThumbnails; ++i)
        thumbnailNames.push_back(formatName(kCategories[tag - 1].thumbnail, i));
    currentCategory = tag;
    loadLeftMenusList();
}

// Needs thumbnailNames, firstShown and pageSize set beforehand, as loadLeftScrollView does. Both
// arrows must exist before updateLeftMenusList runs, since the rows are placed from the next
// arrow's position.
void GamePlaySceneDressUp::loadLeftMenusList() {
    panel = engine::Sprite::create(engine(), "dressup/grid.png");
    panel->setPosition(-400, 508);
    addChild(panel, kPanelZ);
    listLayer = engine::Layer::create(engine());
    panel->addChild(listLayer);

    const engine::Size size = panel->contentSize();
    engine::MenuItem* previous = engine::menuItemWithImages(engine(), 
        "dressup/next.png", "dressup/next.png", [this](engine::MenuItem* s) { upperArrowButtonTapped(s); });
    previousArrowMenu = engine::Menu::create(engine(), {previous});
    // The arrow that pages back sits at the panel's foot, and the one that pages forward at its
    // top.
    previousArrowMenu->setPosition(size.width * 0.5f - 20, size.height * 0.001f);
    panel->addChild(previousArrowMenu);

    engine::MenuItem* next = engine::menuItemWithImages(engine(), 
        "dressup/back.png", "dressup/back.png", [this](engine::MenuItem* s) { lowerArrowButtonTapped(s); });
    nextArrowMenu = engine::Menu::create(engine(), {next});
    nextArrowMenu->setPosition(size.width * 0.5f - 20, size.height * 0.99f);
    panel->addChild(nextArrowMenu);

    // Only the panel is moved; its children ride along, so the rows can be filled in at once while
    // it slides.
    panel->runAction(elasticInOut(moveTo(0.5, engine::Vec2(106, 508))));
    previousArrowMenu->setVisible(false);
    updateLeftMenusList();
}

// Throws away the current rows and builds those from firstShown on, at most pageSize of them and
// fewer if the names run out. Arrow visibility is left to the callers.
void GamePlaySceneDressUp::updateLeftMenusList() {
    if (!panel) return;
    if (listLayer) listLayer->removeFromParent();
    listLayer = engine::Layer::create(engine());
    panel->addChild(listLayer);

    const float x = nextArrowMenu->position().x;
    float y = nextArrowMenu->position().y - 60 - 70;
    for (int k = 0; firstShown + k < static_cast<int>(thumbnailNames.size()) && k < pageSize; ++k) {
        const std::string& name = thumbnailNames[firstShown + k];
        engine::MenuItem* item = engine::menuItemWithImages(engine(), 
            name, name, [this](engine::MenuItem* s) { leftMenuListButtonTapped(s); });
        // The tag is the index in the whole list, not the row on the page: the second row of the
        // page starting at 3 carries 4, which becomes item 5 when worn.
        item->setTag(firstShown + k);
        engine::Menu* row = engine::Menu::create(engine(), {item});
        row->setPosition(x, y);
        listLayer->addChild(row);
        // With rowHeight 170 the step is -85 + 70 - 160 = -175, so rows lie 130, 305 and 480 below
        // the next arrow.
        y = y - 0.5f * rowHeight + 70 - 160;
    }
}

void GamePlaySceneDressUp::lowerArrowButtonTapped(engine::MenuItem*) {
    // The arrow is only shown while a later page exists; a press that races its hiding is ignored.
    if (!panel || firstShown + pageSize >= static_cast<int>(thumbnailNames.size())) return;
    firstShown += pageSize;
    previousArrowMenu->setVisible(true);
    updateLeftMenusList();
    // With 12 names firstShown runs 0, 3, 6, 9; at 9 the sum reaches 12 and the arrow disappears.
    if (static_cast<int>(thumbnailNames.size()) <= firstShown + pageSize) nextArrowMenu->setVisible(false);
}

void GamePlaySceneDressUp::upperArrowButtonTapped(engine::MenuItem*) {
    if (!panel || firstShown <= 0) return;
    firstShown -= pageSize;
    nextArrowMenu->setVisible(true);
    updateLeftMenusList();
    // Both arrows step by the same pageSize from 0, so paging back lands exactly on 0.
    if (firstShown == 0) previousArrowMenu->setVisible(false);
}

void GamePlaySceneDressUp::leftMenuListButtonTapped(engine::MenuItem* sender) {
    if (leaving || currentCategory < 1 || currentCategory > 4) return;
    // Read before the panel that holds the sender is removed.
    const int index = sender->tag();
    if (panel) {
        panel->removeFromParent();  // the tapped item keeps itself alive through its callback
        panel = nullptr;
        listLayer = nullptr;
        previousArrowMenu = nextArrowMenu = nullptr;
    }
    const int slot = currentCategory - 1;
    // The tagged child and the remembered item are usually the same node; the first dress is
    // only remembered. Forget it before removing, so a freed node is never touched.
    engine::Sprite* remembered = wornItems[slot];
    wornItems[slot] = nullptr;
    if (engine::Node* tagged = childByTag(currentCategory)) {
        if (tagged == remembered) remembered = nullptr;
        tagged->removeFromParent();
    }
    if (remembered) remembered->removeFromParent();
    popupSparkle->resetSystem();
    playEffect(kItemSelection);
    const Category& c = kCategories[slot];
    engine::Sprite* worn = engine::Sprite::create(engine(), formatName(c.worn, index + 1));
    worn->setPosition(c.at);
    // The tag lets the next choice in this category find this sprite through childByTag.
    addChild(worn, c.z, currentCategory);
    wornItems[slot] = worn;
    playEffect(c.voice);
}

// Prepares the picture before asking for it: menu, eyelids and panel are hidden and the frame is
// shown, so the capture has to stay the last step. The scene change waits for onScreenShot.
void GamePlaySceneDressUp::forwardButtonTapped() {
    if (leaving) return;
    leaving = true;
    playEffect(kCamera);
    engine().events().removeAll();
    menu->setVisible(false);
    // The blink is stopped first, so that no running action touches the eyelids once they are
    // hidden.
    eyelids->stopAllActions();
    eyelids->setVisible(false);
    if (panel) panel->setVisible(false);
    photoFrame->setVisible(true);
    // The report finds the scene only while it lives: a game ended meanwhile drops it, and
    // the scene is released as any other.
    engine::WeakRef<GamePlaySceneDressUp> self(this);
    engine::ScreenCapture::Options options;
    options.fullSize = this;  // the photo holds the whole design area, even under a banner strip
    engine::ScreenCapture::of(engine()).capture(
        kCaptureFile,
        [self](bool ok, const std::string& path) {
            if (GamePlaySceneDressUp* scene = self.get()) scene->onScreenShot(ok, path);
        },
        options);
}

void GamePlaySceneDressUp::onScreenShot(bool succeeded, const std::string& file) {
    engine::Stage& stage = engine().stage();
    // Goes on only while this layer's scene is the running one; otherwise a late report would
    // replace whatever scene has taken over.
    if (parent() != stage.runningScene()) return;
    // The photo scene follows either way. When the file could not be written (a full disk,
    // read-only storage) it shows the picture kept in memory and says that it was not saved.
    if (!succeeded) engine::log("dress-up: the photo could not be written to %s", file.c_str());
    stage.replace(sceneNamed(engine(), "GamePlaySceneSnapShot"), kPhotoFade);
}

void GamePlaySceneDressUp::eventHandler(engine::MenuItem* sender) {
    if (leaving) return;
    engine::Engine& e = engine();
    // Must come before the selection sound, which it would otherwise cut off.
    stopAllEffect();
    playEffect(kSelection);
    sender->stopAllActions();
    sender->setEnabled(false);
    e.events().removeAll();
    if (sender == homeButton) {
        leaving = true;
        e.stage().replace(sceneNamed(engine(), "MainMenu"), kLeaveFade);
    } else if (sender == backButton) {
        leaving = true;
        e.stage().replace(sceneNamed(engine(), "GamePlayScene_7"), kLeaveFade);
    }
}
