/*
 * Runs the hub where the player picks an activity. The picture and the activity buttons sit inside
 * a scroller and pan together, while back and next belong to the layer and stay in place. Every
 * button calls eventHandler, which tells them apart by pointer and either records a choice or
 * replaces the scene. The chosen number links the button, its position and the scene name, so the
 * three arrays must keep the same order.
 */
#include "game/front/GamePlaySceneSelection.h"

#include <string>

#include "engine/action/Action.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItemImage.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/common/SceneDirectory.h"
#include "game/scene_base/SceneFactory.h"
#include "game/scene_base/ActivitySkeleton.h"

using namespace engine::act;

namespace {

constexpr const char* kSelectionSound = "sounds/2nd-scene-selection/selection-sound.mp3";
constexpr double kLeaveFade = 0.5;
constexpr double kInterstitialDelay = 4.0;
// The activity positions are measured across this width, so x 1142 lies on the right half of the
// picture.
constexpr float kContentWidth = 1280;
// Used to place the button and again to bring it home before each shake.
constexpr engine::Vec2 kNextAt{383, 829};
constexpr int kNavigationZ = 5;
constexpr int kActivityMenuZ = 6;
// Higher than the other layers here, so the exit dialog covers both the navigation buttons and the
// scroller.
constexpr int kExitZ = 100;

// The entry at index k - 1 belongs to activity k. The name must be one the scene directory has, or
// next opens an empty scene.
struct Activity {
    const char* className;
};

// Where next leads for activities 1 to 7.
constexpr Activity kActivities[GamePlaySceneSelection::kActivityCount] = {
    {"GamePlaySceneJewleryShop"},
    {"GamePlaySceneJewleryMaking"},
    {"GamePlayScene_4"},
    {"GamePlayScene_5"},
    {"GamePlayScene_6"},
    {"GamePlayScene_7"},
    {"GamePlaySceneDressUp"},
};

}  // namespace

engine::Scene* GamePlaySceneSelection::createScene(engine::Engine& engine) {
    return createSceneOf<GamePlaySceneSelection>(engine, "GamePlaySceneSelection");
}

GamePlaySceneSelection* GamePlaySceneSelection::create(engine::Engine& engine) {
    return createLayerOf<GamePlaySceneSelection>(engine);
}

bool GamePlaySceneSelection::init() {
    if (!Layer::init()) return false;
    // Frees textures nothing uses any more before this scene loads its own large picture.
    engine::RenderServices::of(engine()).textures().purgeUnused();
    setSceneScale(this);

    selectedActivity = -1;
    activityPositions = {engine::Vec2(158, 616),  engine::Vec2(486, 554), engine::Vec2(822, 554),
                         engine::Vec2(1142, 606), engine::Vec2(232, 208), engine::Vec2(576, 172),
                         engine::Vec2(1006, 200)};

    // One callback serves all the buttons, which is why their pointers are kept in fields for
    // eventHandler to compare.
    auto onButton = [this](engine::MenuItem* sender) { eventHandler(sender); };
    backButton = engine::menuItemWithImages(engine(), "back_btn.png", "back_btn.png", onButton);
    backButton->setPosition(263, 829);
    nextButton = engine::menuItemWithImages(engine(), "next_btn.png", "next_btn.png", onButton);
    nextButton->setPosition(kNextAt);
    navigationMenu = engine::Menu::create(engine(), {backButton, nextButton});
    // With the menu at the origin, the positions of its items are also positions on the layer.
    navigationMenu->setPosition(0, 0);
    addChild(navigationMenu, kNavigationZ);

    blackBand = addBlackBand(this);

    exitLayer = exitMenu::create(navigationMenu, this);
    // The dialog can be null, and the scene is then built without it.
    if (exitLayer) addChild(exitLayer, kExitZ);

    // Runs once the layer is on the stage, that is from the start of the fade-in; any button
    // press stops it, so an early press means no interstitial on this visit.
    runAction(sequence(wait(kInterstitialDelay), call([this] { loadInterAd(this, navigationMenu); })));

    background = engine::Sprite::create(engine(), "Selection/bg.png");
    background->setAnchor({0, 0});
    background->setPosition(0, 0);

    engine::Size view = engine().stage().visibleSize();
    scroller = engine::ScrollView::create(engine(), view);
    // The content is exactly as high as the view, which leaves only sideways scrolling.
    scroller->setContainerSize({kContentWidth, view.height});
    scroller->setPosition(0, 0);
    addChild(scroller);
    scroller->addContent(background);

    // Starts empty and is filled by the loop below; lying in the scroller's content, it moves with
    // the background.
    activityMenu = engine::Menu::create(engine());
    activityMenu->setPosition(0, 0);
    scroller->addContent(activityMenu, kActivityMenuZ);

    // Numbers start at 1 and array indexes at 0: i = 3 loads Selection/Btns/3.png, takes
    // activityPositions[2] and is stored in activityButtons[2].
    for (int i = 1; i <= kActivityCount; ++i) {
        std::string image = "Selection/Btns/" + std::to_string(i) + ".png";
        engine::MenuItem* button = engine::menuItemWithImages(engine(), image, image, onButton);
        button->setPosition(activityPositions[i - 1]);
        activityMenu->addItem(button);
        activityButtons[i - 1] = button;
    }

    // Brings the right half into view before the scene appears; the pan to the left waits for
    // onEntryFinished.
    scroller->scrollToRightEnd(0.1, false);
    return true;
}

void GamePlaySceneSelection::onEntryFinished() {
    loadAd::onEntryFinished();
    scroller->scrollToRightEnd(0.1, true);
    scroller->scrollToLeftEnd(4.0, true);
}

void GamePlaySceneSelection::eventHandler(engine::MenuItem* sender) {
    engine::Engine& e = engine();
    stopAllActions();
    // Running effects are stopped before the selection sound starts; the other way round would cut
    // that sound off too.
    stopAllEffect();
    playEffect(kSelectionSound);

    if (sender == backButton) {
        // Listeners go before the next scene is made, so that nothing the new scene registers is
        // removed with them.
        e.events().removeAll();
        // A second press during the half-second fade must not ask for another replacement.
        backButton->setEnabled(false);
        e.stage().replace(sceneNamed(engine(), "MainMenu"), kLeaveFade);
        return;
    }

    // k counts from 1, as selectedActivity does. Tapping the third button stores 3, and next then
    // reads kActivities[2], which is GamePlayScene_4.
    for (int k = 1; k <= kActivityCount; ++k) {
        if (sender != activityButtons[k - 1]) continue;
        // A shrink still running on the previous choice is stopped too, so it really returns
        // to full size.
        for (engine::MenuItem* other : activityButtons) {
            if (other == sender) continue;
            other->stopAllActions();
            other->setScale(1.0f);
        }
        sender->stopAllActions();
        // The target scale is absolute, so tapping the same button again leaves it at 0.7 rather
        // than shrinking it further.
        sender->runAction(scaleTo(0.3, 0.7f));
        selectedActivity = k;
        // The shake restarts from the button's home, so a restart mid-shake does not leave
        // it displaced a little further each time.
        nextButton->stopAllActions();
        nextButton->setPosition(kNextAt);
        // The two moves cancel out, 10 to the right and 10 back, so each cycle of 0.6 s ends where
        // it began.
        nextButton->runAction(forever(sequence(moveBy(0.3, {10, 0}), moveBy(0.3, {-10, 0}))));
        return;
    }

    if (sender == nextButton) {
        // Nothing chosen yet opens the first activity.
        const Activity& chosen = kActivities[selectedActivity >= 1 ? selectedActivity - 1 : 0];
        // As with back, the listeners are removed before the new scene is created.
        e.events().removeAll();
        nextButton->setEnabled(false);
        e.stage().replace(sceneNamed(engine(), chosen.className), kLeaveFade);
    }
}
