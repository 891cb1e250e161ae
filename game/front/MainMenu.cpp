/*
 * Builds the title screen, plays its staged entrance and leads on to the activity hub. init puts
 * the artwork at the entrance's starting points, onEntryFinished runs the timed steps once the
 * scene is fully in, and finishEntrance adds the eye and starts the title's loop. The store and
 * the host are kept in step with the visit: arriving sets isOnMain and hides the banner, while
 * play clears the flag and asks for the banner again. Both buttons share eventHandler, which
 * compares pointers.
 */
#include "game/front/MainMenu.h"

#include <string>

#include "engine/action/Action.h"
#include "engine/input/EventDispatcher.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItemImage.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/Sprite.h"
#include "engine/store/KeyValueStore.h"
#include "game/ads/Promotion.h"
#include "game/ads/mainAd.h"
#include "game/common/HostMessages.h"
#include "game/common/Keys.h"
#include "game/common/SceneDirectory.h"
#include "game/scene_base/SceneFactory.h"
#include "game/scene_base/ActivitySkeleton.h"

using namespace engine::act;

namespace {

constexpr const char* kMusic = "sounds/bg.mp3";
constexpr const char* kEntranceSound = "sounds/main-page/main-page.mp3";
constexpr const char* kSelectionSound = "sounds/selection.mp3";
constexpr const char* kTitleFrames = "mainMenu/text/";
constexpr const char* kMakerSearch = "market://search?q=pub:Brightfern+Studio";
// Shared by the title and the flower particles around it.
constexpr engine::Vec2 kTitleAt{445, 654};
// Shared by the play button and the burst it sets off, so moving one moves the other.
constexpr engine::Vec2 kPlayAt{350, 342};
constexpr engine::Vec2 kMoreFunAt{529, 132};
constexpr engine::Vec2 kEyeAt{173, 601};
constexpr double kHubFade = 1.0;
constexpr int kTitleZ = 5;
constexpr int kMenuZ = 10;
constexpr int kEyeZ = 10;
constexpr int kFlowerZ = 12;
// Above the menu, so the popup covers the buttons; the burst at 50 and the touch sparkle at 100
// still draw over it.
constexpr int kPopupZ = 30;
constexpr int kBurstZ = 50;
constexpr int kSparkleZ = 100;

}  // namespace

engine::Scene* MainMenu::createScene(engine::Engine& engine) { return createSceneOf<MainMenu>(engine, "MainMenu"); }

MainMenu* MainMenu::create(engine::Engine& engine) { return createLayerOf<MainMenu>(engine); }

MainMenu::MainMenu(engine::Engine& engine)
    : loadAd(engine),
      artworkPositions{engine::Vec2(524, 334), engine::Vec2(598, 10), engine::Vec2(194, 374), engine::Vec2(125, 70)} {}

bool MainMenu::init() {
    // 1.
    if (!Layer::init()) return false;
    // Lets go of textures no longer in use before the menu's own images are loaded.
    engine::RenderServices::of(engine()).textures().purgeUnused();
    engine::KeyValueStore& store = engine().store();

    // 2.-3.
    playbackGroundMusic(kMusic);
    listenToTouches(true);

    // 4.-6.
    background = engine::Sprite::create(engine(), "mainMenu/bg.png");
    background->setAnchor({0, 0});
    background->setPosition(0, 0);
    addChild(background, 0);

    title = engine::Sprite::create(engine(), "mainMenu/text/3.png");
    title->setPosition(kTitleAt);
    addChild(title, kTitleZ);

    // Artwork i loads mainMenu/i.png but lives at index i - 1, with i - 1 as its depth too, so
    // artwork 4 lies in front of the other three.
    for (int i = 1; i <= 4; ++i) {
        engine::Sprite* art = engine::Sprite::create(engine(), "mainMenu/" + std::to_string(i) + ".png");
        art->setPosition(artworkPositions[i - 1]);
        addChild(art, i - 1);
        artwork[i - 1] = art;
    }

    // 7. The entrance's starting points: artwork 2 grows from its bottom edge, artwork 1
    // slides in from the right, artwork 3 fades in.
    artwork[1]->setScale(0);
    artwork[1]->setAnchor({0.5f, 0});
    // Far outside the picture on the right. The slide in onEntryFinished must end at 524, 334,
    // which is this artwork's entry in artworkPositions.
    artwork[0]->setPosition(2000, 334);
    artwork[2]->setOpacity(0);

    // 8.-10.
    flower = engine::ParticleSystem::createFlower(engine(), 50);
    flower->setPosition(kTitleAt);
    flower->setTexture("star.png");
    flower->setStartSize(40);
    // Particles start up to 200 to either side of the title's position, so x ranges from 245 to
    // 645.
    flower->setPositionVariance({200, 200});
    addChild(flower, kFlowerZ);

    touchSparkle = engine::ParticleSystem::create(engine(), "Partical_Plist/Untitled 2.plist");
    addChild(touchSparkle, kSparkleZ);
    // Kept silent until onTouchBegan moves it to the finger and restarts it.
    touchSparkle->stopSystem();

    playBurst = engine::ParticleSystem::create(engine(), "Partical_Plist/Untitled 1.plist");
    playBurst->setPosition(kPlayAt);
    addChild(playBurst, kBurstZ);
    // Stopped at once, as the burst belongs to the press of the play button.
    playBurst->stopSystem();

    // 11.-13.
    auto onButton = [this](engine::MenuItem* sender) { eventHandler(sender); };
    playButton = engine::menuItemWithImages(engine(), "mainMenu/play_btn.png", "mainMenu/play_btn.png", onButton);
    playButton->setPosition(kPlayAt);
    playButton->setScale(1);

    moreFunButton = engine::menuItemWithImages(engine(), "mainMenu/more_fun.png", "mainMenu/more_fun.png", onButton);
    moreFunButton->setPosition(kMoreFunAt);
    moreFunButton->setAnchor({0.5f, 0.5f});
    moreFunButton->setRotation(10);
    // The button swings from 10 degrees to 0 and back, so each cycle of two seconds ends at the
    // angle set above and the loop does not drift.
    moreFunButton->runAction(forever(sequence(rotateBy(1.0, -10), rotateBy(1.0, 10))));

    menu = engine::Menu::create(engine(), {moreFunButton, playButton});
    // A menu at the origin makes the item positions above valid as layer positions.
    menu->setPosition(0, 0);
    addChild(menu, kMenuZ);

    // 14.
    blackBand = addBlackBand(this);

    // 15.-17. The popup is made before "isOnMain" is written, so it reads the previous visit's.
    store.setBool(keys::bannerAllowed, true);
    popup = mainAd::createmainAd(menu, this);
    store.setBool(keys::isAdShowing, false);
    store.setBool(keys::isOnMain, true);

    // 18.-20.
    sendHostMessage(engine(), host::hideAd);
    setScaleY(1.0f);
    // No popup may have been made, so the pointer is checked here.
    if (popup) addChild(popup, kPopupZ);
    return true;
}

void MainMenu::onEntryFinished() {
    loadAd::onEntryFinished();
    playEffect(kEntranceSound);
    scaleUpDown1(playButton, 0, 0, 0);

    engine::Sprite* slider = artwork[0];
    engine::Sprite* grower = artwork[1];
    // The waits count from the start of one step to the start of the next, because each call only
    // launches an action on a sprite. The slide starts at 0.2 s, the growth at 1.0 s, the move to
    // the left at 1.4 s, and finishEntrance follows at 2.2 s, just before that 0.9 s move ends.
    runAction(sequence(wait(0.2), call([slider] {
                           slider->runAction(exponentialInOut(moveTo(0.7, {524, 334})));
                       }),
                       wait(0.8), call([grower] { grower->runAction(exponentialInOut(scaleTo(0.4, 1.0f))); }),
                       wait(0.4), call([grower] {
                           // Only x changes: 194 is the x of artwork 3, which then takes this
                           // artwork's place.
                           grower->runAction(exponentialInOut(moveTo(0.9, {194, grower->position().y})));
                       }),
                       wait(0.8), call([this] { finishEntrance(); })));
}

void MainMenu::finishEntrance() {
    // The two fades overlap, so one picture dissolves into the other.
    artwork[2]->runAction(fadeIn(0.13));
    artwork[1]->runAction(fadeOut(0.2));
    eye = engine::Sprite::create(engine(), "mainMenu/eye.png");
    eye->setPosition(kEyeAt);
    addChild(eye, kEyeZ);
    eyeBlink(eye, 0.07f);
    // One cycle is 3.2 s; the title rests on its last frame during the 2.0 s wait.
    engine::Sprite* t = title;
    // The 1.2 s wait equals 4 times 0.3, the numbers given to the first animation, so the second
    // begins as the first is due to end.
    title->runAction(forever(sequence(wait(2.0), call([this, t] { playAnimation(t, 4, kTitleFrames, 0.3f, 1, true); }),
                                      wait(1.2),
                                      call([this, t] { playAnimation(t, 5, kTitleFrames, 0.3f, 1, false); }))));
}

bool MainMenu::onTouchBegan(const engine::Touch& touch) {
    // The touch location is converted to the layer's coordinates, in which the sparkle's position
    // is given.
    touchSparkle->setPosition(toNodeSpace(touch.location));
    touchSparkle->resetSystem();
    return false;
}

void MainMenu::eventHandler(engine::MenuItem* sender) {
    engine::Engine& e = engine();
    stopAllActions();
    // Comes before the selection sound, which would otherwise be stopped as well.
    stopAllEffect();
    playEffect(kSelectionSound);

    if (sender == moreFunButton) {
        promotion::openLinkOut(engine(), kMakerSearch);
        // The player stays on this scene, so the buttons and listeners are left as they are.
        return;
    }
    if (sender != playButton) return;
    // The fade to the hub lasts a full second, and a second press in that time must not start
    // another change of scene.
    playButton->setEnabled(false);
    playBurst->resetSystem();
    // Done before the hub is created below, so that only listeners registered up to now are
    // removed.
    e.events().removeAll();
    loadBannerAd(this);
    cleanup();
    e.store().setBool(keys::isOnMain, false);
    sendHostMessage(engine(), host::showAd);
    e.stage().replace(sceneNamed(engine(), "GamePlaySceneSelection"), kHubFade);
}
