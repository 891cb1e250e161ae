// The mirror try-on: the whole scripted play, the ad cover over the buttons, touches and drags
// at the wrong moment, steps that must not run twice, and leaving mid-sequence.

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/runtime/TreeDump.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/activities/GamePlayScene_7.h"
#include "game/common/Keys.h"
#include "tests/game/ActivityFixture.h"

namespace game_testing {
namespace {

// Plays GamePlayScene_7 from outside with simulated touches and frame steps, and reads the scene's
// own fields to see how it reacts. Two pieces are dragged onto their drop places and then the girl
// is tapped. A step opens when its armed flag turns true, and the scene clears the flag as it
// accepts the step, so the tests wait for a flag before touching and then check coins, sprites and
// sounds. With 20 coins at the start and 5 per step, the totals run 25, 30, 35.
constexpr const char* kPickUp = "sounds/8th-scene/selection-7th.mp3";
constexpr const char* kSelection = "sounds/selection.mp3";
constexpr int kStartCoins = 20;

class Mirror : public ActivityFixture<GamePlayScene_7, kStartCoins> {
  protected:
    // Waits until piece `index` is armed, then drags it from its home onto its drop place.
    void wear(int index) {
        ASSERT_TRUE(waitUntil([&] { return scene->pieceArmed[index]; }, 3));
        drag(scene->pieceHomes[index], scene->dropPlaces[index]);
        // Acceptance is read from the armed flag, because a drag that misses leaves it set.
        ASSERT_FALSE(scene->pieceArmed[index]) << "piece " << index + 1 << " was accepted";
    }
    void tapAt(engine::Vec2 p) { tap(p.x, p.y); }
};

TEST_F(Mirror, TheScriptedPlayPaysThreeTimesAndEndsInTheLevelSixPopup) {
    EXPECT_EQ(store().getInt(keys::kLevelSelected), 6);
    EXPECT_EQ(store().getInt(keys::kEarnCoin), kStartCoins);
    EXPECT_EQ(scene->reflection->opacity(), 0) << "the reflection is transparent once built";
    const std::vector<int> paid = playScriptedCoins("mirror_play.script");

    EXPECT_EQ(paid, (std::vector<int>{25, 30, 35}));
    EXPECT_EQ(scene->rewards.totalLabel()->text(), "35");

    ASSERT_EQ(running()->children().front(), scene) << "the play stays in the scene";
    // The worn piece is a separate sprite: the dragged one is hidden and its counterpart appears,
    // so both halves of the swap are checked.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(scene->wornPieces[i]->isVisible()) << i;
        EXPECT_FALSE(scene->pieces[i]->isVisible()) << i;
    }
    EXPECT_TRUE(scene->eyelids->isVisible());
    EXPECT_EQ(scene->girl->position(), scene->mirrorStep);
    EXPECT_EQ(scene->reflection->opacity(), 255);
    EXPECT_FALSE(scene->girlArmed);
    EXPECT_FALSE(scene->skeleton.hintCircle->isVisible());
    EXPECT_EQ(scene->skeleton.nextButton->runningActionCount(), 1u) << "the next button sways";

    expectDumpedImage("coinSystem/text/levelCount/6.png");
    EXPECT_TRUE(engine().trace().capturedOfKind("missing").empty()) << "an asset is missing";
}

TEST_F(Mirror, TheAdCoverKeepsBackAndNextOffForTheFirstSixSeconds) {
    // The taps at 3 seconds fall well inside the covered time, and the wait below may last 4 more,
    // enough to pass the 6 second mark.
    wait(3);
    tapAt(scene->skeleton.backButton->position());
    tapAt(scene->skeleton.nextButton->position());
    EXPECT_EQ(running()->children().front(), scene) << "a covered button does nothing";
    EXPECT_FALSE(scene->skeleton.menu->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return scene->skeleton.menu->isEnabled(); }, 4));
    EXPECT_GE(engine().time(), 6.1);
    EXPECT_LE(engine().time(), 6.4);
}

TEST_F(Mirror, APieceLetGoAwayFromTheCircleGoesHomeAndIsWornTheMomentItTouches) {
    engine::Sprite* hint = scene->skeleton.hintCircle;
    engine::Sprite* piece = scene->pieces[0];
    ASSERT_TRUE(waitUntil([&] { return scene->pieceArmed[0]; }, 2));
    EXPECT_FALSE(hint->isVisible()) << "hidden until the piece is touched";

    drag(scene->pieceHomes[0], {150, 250});
    EXPECT_TRUE(hint->isVisible()) << "the circle stays after a miss";
    EXPECT_EQ(hint->position(), scene->dropPlaces[0]);
    wait(0.4);
    EXPECT_EQ(piece->position(), scene->pieceHomes[0]);
    EXPECT_TRUE(scene->pieceArmed[0]);
    EXPECT_FALSE(scene->pieceHeld[0]);
    EXPECT_EQ(coins(), kStartCoins) << "a miss pays nothing";

    // Moved a frame at a time without lifting, it is accepted on the first touch of the circle.
    touch(engine::TouchPhase::Began, scene->pieceHomes[0]);
    ASSERT_TRUE(scene->pieceHeld[0]);
    engine::Vec2 at = scene->pieceHomes[0];
    int moves = 0;
    // A move covers a thirtieth of the way, so the finger would reach the centre on move 30; the
    // limit of 60 just ends a loop in which the piece is not accepted. The boxes are compared
    // before a move, so a piece that touched on the last one and is still armed fails.
    while (scene->pieceArmed[0] && moves < 60) {
        ASSERT_FALSE(piece->boundingBox().intersects(hint->boundingBox())) << "still armed while touching";
        at = at + (scene->dropPlaces[0] - scene->pieceHomes[0]) * (1.0f / 30);
        touch(engine::TouchPhase::Moved, at);
        ++moves;
    }
    ASSERT_FALSE(scene->pieceArmed[0]);
    EXPECT_LT(moves, 30) << "accepted before the finger reached the circle's centre";
    EXPECT_FALSE(hint->isVisible());
    // These events come after acceptance and must not drag the piece along, so `at` remains the
    // point of the accepted move.
    touch(engine::TouchPhase::Moved, {150, 250});
    touch(engine::TouchPhase::Ended, {150, 250});
    EXPECT_EQ(piece->position(), at) << "it stays where it was let go";
    EXPECT_GT(piece->runningActionCount(), 0u) << "still pulsing";
    EXPECT_TRUE(piece->isVisible());
    EXPECT_FALSE(scene->wornPieces[0]->isVisible());
    // The swap to the worn sprite waits for the pulse to end; the 5 coins follow it, and then
    // piece 2 is armed.
    wait(0.3);
    EXPECT_FALSE(piece->isVisible());
    EXPECT_TRUE(scene->wornPieces[0]->isVisible());
    ASSERT_TRUE(waitUntil([&] { return coins() == kStartCoins + 5; }, 0.4));
    ASSERT_TRUE(waitUntil([&] { return scene->pieceArmed[1]; }, 1.1));
    EXPECT_EQ(scene->currentPiece, 1);
}

TEST_F(Mirror, TouchesAtTheWrongMomentDoNothing) {
    // Before piece 1 is armed, piece 1, piece 2 and the girl are all dead.
    const size_t pickUps = effectsOf(kPickUp);
    // The sparkle follows the touch point and not the success of the touch. Sounds are compared
    // with a count taken beforehand, so a pick-up that wrongly succeeded would raise it.
    for (engine::Vec2 p : {scene->pieceHomes[0], scene->pieceHomes[1], scene->girl->position()}) {
        drag(p, scene->dropPlaces[0], 0.2);
        EXPECT_EQ(scene->skeleton.touchSparkle->position(), p) << "the sparkle bursts anyway";
    }
    EXPECT_EQ(effectsOf(kPickUp), pickUps);
    EXPECT_FALSE(scene->skeleton.hintCircle->isVisible());
    EXPECT_EQ(scene->pieces[0]->position(), scene->pieceHomes[0]);

    // While piece 1 is in play, piece 2 and the girl stay dead.
    ASSERT_TRUE(waitUntil([&] { return scene->pieceArmed[0]; }, 1));
    drag(scene->pieceHomes[1], scene->dropPlaces[1]);
    tapAt(scene->girl->position());
    EXPECT_FALSE(scene->pieceHeld[1]);
    EXPECT_EQ(scene->pieces[1]->position(), scene->pieceHomes[1]);
    EXPECT_EQ(effectsOf(kPickUp), pickUps);
    EXPECT_EQ(effectsOf(kSelection), 0u);
    wait(3);
    EXPECT_EQ(coins(), kStartCoins);
    EXPECT_FALSE(scene->wornPieces[1]->isVisible());
}

TEST_F(Mirror, EachStepRunsOnceAndAnyTapOnTheGirlEndsThePlay) {
    wear(0);
    // Piece 1 again, where it was worn and at home: nothing.
    wait(2);
    // The drop place and the old home are tried in turn, since the sprite is merely hidden and
    // could still answer a touch.
    drag(scene->dropPlaces[0], scene->dropPlaces[0], 0.2);
    drag(scene->pieceHomes[0], scene->dropPlaces[0]);
    EXPECT_FALSE(scene->pieceHeld[0]);
    wear(1);
    ASSERT_TRUE(waitUntil([&] { return scene->girlArmed; }, 2));
    // The girl is armed after both pieces are paid: 20 + 5 + 5 = 30.
    EXPECT_EQ(coins(), kStartCoins + 10);
    EXPECT_TRUE(scene->skeleton.hintCircle->isVisible());
    EXPECT_EQ(scene->skeleton.hintCircle->position(), scene->finalHintPlace);

    // A tap near the girl's edge, far from the circle, starts the ending; a second one adds nothing.
    engine::Rect box = scene->girl->boundingBox();
    // Five points in from the corner of the bounding box: still inside it but away from the
    // circle, so more than the circle must answer.
    engine::Vec2 edge{box.origin.x + 5, box.origin.y + 5};
    tapAt(edge);
    EXPECT_FALSE(scene->girlArmed);
    EXPECT_FALSE(scene->skeleton.hintCircle->isVisible());
    EXPECT_EQ(effectsOf(kSelection), 1u);
    tapAt(scene->girl->position());
    EXPECT_EQ(effectsOf(kSelection), 1u);
    wait(8);
    EXPECT_EQ(coins(), kStartCoins + 15);
    ASSERT_NE(scene->rewards.levelNumber(), nullptr);
    EXPECT_EQ(scene->rewards.levelNumber()->imageName(), "coinSystem/text/levelCount/6.png");
}

TEST_F(Mirror, LeavingMidSequenceKeepsTheCoinsPaid) {
    struct Case {
        bool next;
        const char* arrivesIn;
    };
    for (const Case& c : {Case{true, "GamePlaySceneDressUp"}, Case{false, "GamePlayScene_6"}}) {
        SCOPED_TRACE(c.arrivesIn);
        if (!c.next) {
            // The first case has left the scene, so the second starts on a fresh fixture. The
            // framework's own TearDown at the end then matches this SetUp.
            TearDown();
            SetUp();
        }
        wear(0);
        ASSERT_TRUE(waitUntil([&] { return coins() == kStartCoins + 5; }, 1));
        // The second piece is being worn when the button is pressed (after the ad cover).
        ASSERT_TRUE(waitUntil([&] { return scene->skeleton.menu->isEnabled(); }, 6));
        // wear returns once the piece is accepted, before its 5 coins are paid, so the tap on the
        // button lands in that gap.
        wear(1);
        engine::MenuItem* button = c.next ? scene->skeleton.nextButton : scene->skeleton.backButton;
        tapAt(button->position());
        wait(2);
        const std::string arrived = running()->className();
        EXPECT_EQ(arrived, c.arrivesIn);
        // Piece 1 brought 20 to 25; had the old scene gone on paying after the switch, the total
        // would be 30.
        EXPECT_EQ(coins(), kStartCoins + 5) << "the unfinished piece pays nothing";
    }
}

}  // namespace
}  // namespace game_testing
