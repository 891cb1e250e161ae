// The liquid-pouring bench: the whole scripted play, drops that miss or come from a bottle
// that is not armed, the last tap right after the fifth payment, and leaving mid-pour.

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/runtime/TreeDump.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/activities/GamePlayScene_5.h"
#include "game/common/Keys.h"
#include "tests/game/ActivityFixture.h"

namespace game_testing {
namespace {

// Takes GamePlayScene_5 through its chain of steps: four bottles dragged one after another onto
// the circle at the tube, a fifth onto a circle over the bowl, and a last tap on the bowl. An
// armed flag opens a step and acceptance clears it; a pour then runs for some seconds before it is
// paid. The tests wait on those flags and on the coins, then check positions, visibility and the
// looping pour sound. Starting from 40, six payments of 5 lead to 70.
constexpr const char* kLiquid = "sounds/6th-scene-tube/liquid.mp3";
constexpr const char* kSelection = "sounds/selection.mp3";
constexpr int kStartCoins = 40;

class Pouring : public ActivityFixture<GamePlayScene_5, kStartCoins> {
  protected:
    // One circle place serves the four tube bottles; the fifth has its own over the bowl.
    engine::Vec2 circle() const { return scene->firstCirclePlace; }
    // Waits until bottle `index` (0..3) is armed and home, then drags it onto the circle.
    void pourTubeBottle(int index) {
        engine::Sprite* bottle = scene->bottles[index];
        // Armed alone is not enough: the drag starts at the home place, and a bottle still on its
        // way would not be under the finger. Eight seconds outlast the pour before it, which is
        // allowed up to 6.5.
        ASSERT_TRUE(waitUntil(
            [&] { return scene->bottleArmed[index] && bottle->position() == scene->bottleHome; }, 8));
        drag(scene->bottleHome, circle());
        ASSERT_FALSE(scene->bottleArmed[index]) << "bottle " << index + 1 << " was dropped";
    }
};

TEST_F(Pouring, TheScriptedPlayPaysSixTimesAndEndsInTheLevelFourPopup) {
    EXPECT_EQ(store().getInt(keys::kLevelSelected), 4);
    EXPECT_EQ(store().getInt(keys::kEarnCoin), kStartCoins);
    EXPECT_EQ(scene->mixtureLayers[3]->opacity(), 0) << "the top layer is transparent once built";
    const std::vector<int> paid = playScriptedCoins("pouring_play.script");

    // Six payments of 5, in order, and the bar shows the last.
    EXPECT_EQ(paid, (std::vector<int>{45, 50, 55, 60, 65, 70}));
    EXPECT_EQ(coins(), kStartCoins + 30);
    EXPECT_EQ(scene->rewards.totalLabel()->text(), "70");

    ASSERT_EQ(running()->children().front(), scene) << "the play stays in the scene";
    // Five sounds against six payments: the tap on the bowl is paid but pours nothing.
    EXPECT_EQ(effectsOf(kLiquid), 5u) << "one looping pour per bottle";
    EXPECT_EQ(audio().playingEffectCount(), 0u) << "no pour still sounds";
    for (engine::Sprite* bottle : scene->bottles) EXPECT_EQ(bottle->position(), scene->offScreenPark);
    for (engine::Sprite* part : scene->tubeParts) EXPECT_FALSE(part->isVisible());
    // The finished bowl takes the place of the mixture, which is hidden though its top layer keeps
    // its last opacity.
    EXPECT_TRUE(scene->finishedBowl->isVisible());
    EXPECT_FALSE(scene->mixtureGroup->isVisible());
    EXPECT_EQ(scene->mixtureGroup->position(), scene->mixturePlace);
    EXPECT_EQ(scene->mixtureLayers[3]->opacity(), 255) << "the fifth pour filled the top layer";
    EXPECT_EQ(scene->background->color(), engine::Color3B::white());
    EXPECT_FALSE(scene->bowlArmed || scene->fifthArmed);
    EXPECT_EQ(scene->skeleton.nextButton->runningActionCount(), 1u) << "the next button sways";

    expectDumpedImage("coinSystem/text/levelCount/4.png");
    EXPECT_TRUE(engine().trace().capturedOfKind("missing").empty()) << "an asset is missing";
}

TEST_F(Pouring, ABottleLetGoShortOfTheCircleGoesHomeAndIsDroppedTheMomentItTouches) {
    ASSERT_TRUE(waitUntil([&] { return scene->bottleArmed[0]; }, 2));
    engine::Sprite* bottle = scene->bottles[0];
    drag(scene->bottleHome, {500, 300});
    // In this scene the circle goes away when the finger lifts, even after a miss.
    EXPECT_FALSE(scene->skeleton.hintCircle->isVisible());
    wait(0.5);
    EXPECT_EQ(bottle->position(), scene->bottleHome);
    EXPECT_TRUE(scene->bottleArmed[0]);
    EXPECT_FALSE(scene->bottleHeld[0]);
    // Longer than the 6.5 seconds in which a real pour pays, so a payment for the miss would have
    // come by now.
    wait(7);
    EXPECT_EQ(coins(), kStartCoins) << "a miss pays nothing";
    EXPECT_EQ(effectsOf(kLiquid), 0u);

    // Picked up again; moved a frame at a time without lifting, it drops on the first touch.
    touch(engine::TouchPhase::Began, scene->bottleHome);
    ASSERT_TRUE(scene->bottleHeld[0]);
    EXPECT_TRUE(scene->skeleton.hintCircle->isVisible());
    engine::Vec2 at = scene->bottleHome;
    int moves = 0;
    while (scene->bottleArmed[0] && moves < 60) {
        // The boxes are compared before a move, so a bottle that touched on the last move and is
        // still armed fails here. Thirty moves would bring the finger to the centre; 60 just
        // bounds the loop.
        bool touching = bottle->boundingBox().intersects(scene->skeleton.hintCircle->boundingBox());
        ASSERT_FALSE(touching) << "still armed while touching the circle";
        at = at + (circle() - scene->bottleHome) * (1.0f / 30);
        touch(engine::TouchPhase::Moved, at);
        ++moves;
    }
    ASSERT_FALSE(scene->bottleArmed[0]);
    EXPECT_LT(moves, 30) << "dropped before the finger reached the circle's centre";
    // An accepted bottle jumps from the finger to its pouring place within the same move.
    EXPECT_EQ(bottle->position(), scene->tubePouringPlace);
    EXPECT_FALSE(scene->skeleton.hintCircle->isVisible());
    touch(engine::TouchPhase::Moved, {500, 300});
    touch(engine::TouchPhase::Ended, {500, 300});
    EXPECT_EQ(bottle->position(), scene->tubePouringPlace)
        << "the poured bottle no longer follows the finger";
    ASSERT_TRUE(waitUntil([&] { return coins() == kStartCoins + 5; }, 6.5));
    // Counted from 0, so 1 is the second bottle, already armed when the first is paid.
    EXPECT_EQ(scene->currentBottle, 1);
    EXPECT_TRUE(scene->bottleArmed[1]);
}

TEST_F(Pouring, OnlyTheArmedBottleAnswersATouch) {
    struct Case {
        const char* what;
        double waitFor;  // after the previous case
    };
    // Bottle 1 while it slides in (not yet armed), then while it pours at the tube.
    const Case cases[] = {{"sliding in", 0.8}, {"pouring", 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wait(c.waitFor);
        // The second case alone starts a pour. One second into it the liquid sound has already
        // been played, which is why the counts below are compared with those before the touch and
        // not with fixed numbers.
        if (std::string(c.what) == "pouring") {
            ASSERT_TRUE(scene->bottleArmed[0]);
            drag(scene->bottleHome, circle());
            wait(1);
        }
        engine::Sprite* bottle = scene->bottles[0];
        engine::Vec2 at = bottle->position();
        size_t selections = effectsOf(kSelection), pours = effectsOf(kLiquid);
        touch(engine::TouchPhase::Began, at);
        EXPECT_EQ(scene->skeleton.touchSparkle->position(), at) << "the sparkle bursts anyway";
        touch(engine::TouchPhase::Moved, circle());
        touch(engine::TouchPhase::Ended, circle());
        EXPECT_FALSE(scene->bottleHeld[0]);
        EXPECT_EQ(effectsOf(kSelection), selections);
        EXPECT_EQ(effectsOf(kLiquid), pours);
        EXPECT_NE(bottle->position(), circle());
    }
    // Bottle 2 is not in play yet: its home is empty, and bottle 5's place too.
    for (engine::Vec2 p : {scene->bottleHome, scene->fifthBottleHome}) {
        touch(engine::TouchPhase::Began, p);
        touch(engine::TouchPhase::Ended, p);
    }
    EXPECT_FALSE(scene->bottleHeld[1] || scene->fifthHeld);
    EXPECT_EQ(scene->bottles[1]->position(), scene->offScreenPark);
}

TEST_F(Pouring, TheLastTapRightAfterTheFifthPaymentCountsBothCoins) {
    // A later call waits for its bottle to be armed, so this loop runs the pours one after the
    // other.
    for (int i = 0; i < 4; ++i) pourTubeBottle(i);
    ASSERT_TRUE(waitUntil([&] { return scene->fifthArmed; }, 11));
    wait(0.6);
    drag(scene->fifthBottleHome, scene->bowlCirclePlace);
    ASSERT_FALSE(scene->fifthArmed);
    wait(2);
    // While bottle 5 pours, a tap on the circle over the bowl does nothing but burst the sparkle.
    tap(scene->bowlCirclePlace.x, scene->bowlCirclePlace.y);
    EXPECT_EQ(scene->skeleton.touchSparkle->position(), scene->bowlCirclePlace);
    EXPECT_FALSE(scene->finishedBowl->isVisible());

    ASSERT_TRUE(waitUntil([&] { return scene->bowlArmed; }, 8));
    EXPECT_EQ(coins(), kStartCoins + 25);
    EXPECT_TRUE(scene->skeleton.hintCircle->isVisible());
    // rewards.coin() gives the newest coin, so the fifth is kept here to be told from the sixth.
    engine::Sprite* fifthCoin = scene->rewards.coin();
    // The start of the touch is enough to finish the bowl. The sixth payment then overlaps the
    // fifth coin's flight, and both must be counted: 65 + 5 = 70.
    touch(engine::TouchPhase::Began, scene->bowlCirclePlace);
    EXPECT_FALSE(scene->bowlArmed);
    EXPECT_TRUE(scene->finishedBowl->isVisible());
    ASSERT_NE(scene->star, nullptr);
    EXPECT_EQ(scene->star->parent(), scene->finishedBowl);
    touch(engine::TouchPhase::Ended, scene->bowlCirclePlace);
    ASSERT_TRUE(waitUntil([&] { return coins() == kStartCoins + 30; }, 0.6));
    EXPECT_GT(fifthCoin->scaleX(), 0) << "the fifth coin is still on its way";
    EXPECT_NE(scene->rewards.coin(), fifthCoin);
    EXPECT_EQ(scene->rewards.totalLabel()->text(), std::to_string(kStartCoins + 30));

    // A second tap on the finished bowl pays nothing more.
    tap(scene->bowlCirclePlace.x, scene->bowlCirclePlace.y);
    wait(2);
    EXPECT_EQ(coins(), kStartCoins + 30);
    ASSERT_NE(scene->rewards.levelNumber(), nullptr);
    EXPECT_EQ(scene->rewards.levelNumber()->imageName(), "coinSystem/text/levelCount/4.png");
    EXPECT_FLOAT_EQ(fifthCoin->scaleX(), 0);
    EXPECT_FLOAT_EQ(scene->rewards.coin()->scaleX(), 0);
}

TEST_F(Pouring, LeavingMidPourStopsTheLoopAndKeepsTheCoins) {
    struct Case {
        bool next;
        const char* arrivesIn;
    };
    for (const Case& c : {Case{true, "GamePlayScene_6"}, Case{false, "GamePlayScene_4"}}) {
        SCOPED_TRACE(c.arrivesIn);
        if (!c.next) {
            // The first case has gone to another scene, so the second needs a new fixture.
            TearDown();
            SetUp();
        }
        pourTubeBottle(0);
        pourTubeBottle(1);
        wait(1);  // bottle 2 pours, its liquid looping
        // Bottle 2 was not armed before bottle 1 was paid, so the total is 45 while the second
        // pour runs.
        EXPECT_EQ(coins(), kStartCoins + 5);
        EXPECT_EQ(audio().playingEffectCount(), 1u);
        engine::MenuItem* button = c.next ? scene->skeleton.nextButton : scene->skeleton.backButton;
        tap(button->position().x, button->position().y);
        EXPECT_EQ(audio().playingEffectCount(), 0u) << "the looping pour stopped";
        // Eight seconds exceed a full pour: if the old scene went on paying, 50 would show.
        wait(8);
        const std::string arrived = running()->className();
        EXPECT_EQ(arrived, c.arrivesIn);
        EXPECT_EQ(coins(), kStartCoins + 5) << "paid coins stay, the unfinished pour pays nothing";
    }
}

}  // namespace
}  // namespace game_testing
