// The coin-slot machine: the whole scripted play, pieces let go away from the slot or touched
// out of turn, the switch before it is armed and tapped twice, and leaving while the machine runs.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/Sprite.h"
#include "game/activities/GamePlayScene_6.h"
#include "game/common/Keys.h"
#include "tests/game/ActivityFixture.h"

namespace game_testing {
namespace {

// Plays the coin-slot scene by touch and checks pieces, sounds and coins at each stage. The play
// has one order: pieces 0, 1 and 2 are armed in turn and dragged into the slot, five coins are
// paid and the switch is armed, then a tap on it starts the machine, which ends with five more
// coins. The tests read places and flags straight from the scene and mostly wait for an armed flag
// with a time limit, since a touch that comes too early is ignored. dropPiece() is the step the
// longer plays share.
constexpr const char* kMachine = "sounds/7th-scene-machine/machine.mp3";
constexpr const char* kCoinIn = "sounds/7th-scene-machine/4-coin.mp3";
constexpr const char* kSelection = "sounds/selection.mp3";
// The balance at the start of a play. Expected amounts build on it: 45 after the pieces, 50 after
// the machine.
constexpr int kStartCoins = 40;

class CoinSlot : public ActivityFixture<GamePlayScene_6, kStartCoins> {
  protected:
    // Waits until piece `index` (0..2) is armed, then drags it from its home into the slot.
    void dropPiece(int index) {
        // Dragging before the piece is armed would leave it at home. A failed ASSERT returns from
        // dropPiece() only; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return scene->pieceArmed[index]; }, 3));
        drag(scene->pieceHomes[index], scene->slotPlace);
        ASSERT_FALSE(scene->pieceArmed[index]) << "piece " << index + 1 << " was dropped";
    }
};

TEST_F(CoinSlot, TheScriptedPlayPaysTwiceAndEndsInTheLevelFivePopup) {
    EXPECT_EQ(store().getInt(keys::kLevelSelected), 5);
    EXPECT_EQ(store().getInt(keys::kEarnCoin), kStartCoins);
    const std::vector<int> paid = playScriptedCoins("coinslot_play.script");

    // The balance after each payment, not the amounts paid: 40 + 5, then 45 + 5.
    EXPECT_EQ(paid, (std::vector<int>{45, 50}));
    EXPECT_EQ(scene->rewards.totalLabel()->text(), "50");

    // Fatal, because the checks that follow read through `scene`.
    ASSERT_EQ(running()->children().front(), scene) << "the play stays in the scene";
    EXPECT_EQ(effectsOf(kCoinIn), 3u) << "one coin sound per piece";
    EXPECT_EQ(effectsOf(kMachine), 1u);
    EXPECT_EQ(audio().playingEffectCount(), 0u) << "the machine sound ended";
    // The three dropped pieces are still nodes at the slot, but scaled to nothing.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scene->pieces[i]->position(), scene->slotPlace);
        EXPECT_FLOAT_EQ(scene->pieces[i]->scaleX(), 0);
    }
    EXPECT_EQ(scene->pieces[3]->position(), scene->pieceHomes[3]) << "piece 4 is scenery";
    // The fifth piece is never dragged; the machine's run brings it to the output place.
    EXPECT_EQ(scene->pieces[4]->position(), scene->outputPlace);
    EXPECT_FALSE(scene->switchArmed);
    EXPECT_FALSE(scene->skeleton.hintCircle->isVisible());
    EXPECT_EQ(scene->skeleton.nextButton->runningActionCount(), 1u) << "the next button sways";

    expectDumpedImage("coinSystem/text/levelCount/5.png");
    EXPECT_TRUE(engine().trace().capturedOfKind("missing").empty()) << "an asset is missing";
}

TEST_F(CoinSlot, APieceLetGoAwayFromTheSlotGoesHomeAndDropsTheMomentItTouches) {
    ASSERT_TRUE(waitUntil([&] { return scene->pieceArmed[0]; }, 1));
    engine::Sprite* piece = scene->pieces[0];
    drag(scene->pieceHomes[0], {520, 300});
    EXPECT_TRUE(scene->skeleton.hintCircle->isVisible()) << "the circle stays until the piece is in";
    // Time for the piece to travel home. It stays armed, so the same piece can be picked up again
    // below.
    wait(0.4);
    EXPECT_EQ(piece->position(), scene->pieceHomes[0]);
    EXPECT_TRUE(scene->pieceArmed[0]);
    EXPECT_FALSE(scene->pieceHeld[0]);
    EXPECT_EQ(effectsOf(kCoinIn), 0u);

    // Single touches instead of drag(), so that the state can be examined between two moves.
    touch(engine::TouchPhase::Began, scene->pieceHomes[0]);
    ASSERT_TRUE(scene->pieceHeld[0]);
    engine::Vec2 at = scene->pieceHomes[0];
    int moves = 0;
    // Each move covers a thirtieth of the way, so the finger would reach the slot at move 30.
    // Fewer moves mean an earlier drop; the limit of 60 ends the loop if the piece is never
    // dropped.
    while (scene->pieceArmed[0] && moves < 60) {
        at = at + (scene->slotPlace - scene->pieceHomes[0]) * (1.0f / 30);
        touch(engine::TouchPhase::Moved, at);
        ++moves;
    }
    ASSERT_FALSE(scene->pieceArmed[0]);
    EXPECT_LT(moves, 30) << "dropped before the finger reached the slot";
    // The finger was still outside the circle: the touch of the two boxes dropped it.
    EXPECT_FALSE(scene->skeleton.hintCircle->boundingBox().contains(at));
    EXPECT_EQ(piece->position(), scene->slotPlace);
    EXPECT_FALSE(scene->skeleton.hintCircle->isVisible());
    EXPECT_EQ(effectsOf(kCoinIn), 1u);
    // Still the same touch: after the drop, its remaining moves must not pull the piece out again.
    touch(engine::TouchPhase::Moved, {520, 300});
    touch(engine::TouchPhase::Ended, {520, 300});
    EXPECT_EQ(piece->position(), scene->slotPlace) << "the dropped piece no longer follows the finger";
    ASSERT_TRUE(waitUntil([&] { return scene->pieceArmed[1]; }, 2));
    // Counted from 0, so this is the second piece.
    EXPECT_EQ(scene->currentPiece, 1);
    EXPECT_EQ(effectsOf(kCoinIn), 1u) << "the drop ran once";
    EXPECT_EQ(coins(), kStartCoins) << "a single piece pays nothing";
}

TEST_F(CoinSlot, OnlyTheArmedPieceAndTheArmedSwitchAnswer) {
    // Before piece 1 is armed, then later pieces, the scenery and the output picture: each
    // touch only bursts the sparkle.
    auto untouched = [&](engine::Vec2 p, const char* what) {
        SCOPED_TRACE(what);
        // Compared with the count afterwards, so selection sounds from earlier in the test do not
        // matter.
        const size_t selections = effectsOf(kSelection);
        touch(engine::TouchPhase::Began, p);
        EXPECT_EQ(scene->skeleton.touchSparkle->position(), p);
        // The finger goes on to the slot, where a held piece would drop. Pieces found at home
        // afterwards were therefore never picked up.
        touch(engine::TouchPhase::Moved, scene->slotPlace);
        touch(engine::TouchPhase::Ended, scene->slotPlace);
        for (bool held : scene->pieceHeld) EXPECT_FALSE(held);
        EXPECT_EQ(effectsOf(kSelection), selections);
    };
    untouched(scene->pieceHomes[0], "piece 1 before it is armed");
    wait(0.6);
    ASSERT_TRUE(scene->pieceArmed[0]);
    untouched(scene->pieceHomes[3], "piece 4");
    untouched(scene->pieceHomes[4], "piece 5");
    untouched(scene->switchPlace, "the switch before the pieces are in");
    untouched(scene->slotPlace, "the slot circle, hidden, before the pieces are in");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(scene->pieces[i]->position(), scene->pieceHomes[i]);
    EXPECT_EQ(effectsOf(kMachine), 0u);

    dropPiece(0);
    dropPiece(1);
    // Piece 2 is in the slot: touching it there does nothing.
    untouched(scene->slotPlace, "a piece already in");
    dropPiece(2);
    // Still too early for the switch. The tap must be lost, not kept until the switch is armed.
    wait(1.0);
    tap(scene->switchPlace.x, scene->switchPlace.y);
    EXPECT_EQ(effectsOf(kMachine), 0u) << "the switch is armed only after the coins";
    ASSERT_TRUE(waitUntil([&] { return scene->switchArmed; }, 3));
    EXPECT_EQ(coins(), kStartCoins + 5);
    // The circle that marked the slot now marks the switch.
    EXPECT_EQ(scene->skeleton.hintCircle->position(), scene->switchPlace);

    tap(scene->switchPlace.x, scene->switchPlace.y);
    tap(scene->switchPlace.x, scene->switchPlace.y);
    EXPECT_EQ(effectsOf(kMachine), 1u) << "a second tap does not start it again";
    ASSERT_TRUE(waitUntil([&] { return coins() == kStartCoins + 10; }, 3.5));
    EXPECT_EQ(audio().playingEffectCount(), 0u);
    // Long enough for a second payment to show if the second tap had counted.
    wait(2);
    EXPECT_EQ(coins(), kStartCoins + 10);
    ASSERT_NE(scene->rewards.levelNumber(), nullptr);
    EXPECT_EQ(scene->rewards.levelNumber()->imageName(), "coinSystem/text/levelCount/5.png");
}

TEST_F(CoinSlot, LeavingWhileTheMachineRunsStopsItsSoundAndKeepsTheCoins) {
    struct Case {
        bool next;
        const char* arrivesIn;
    };
    for (const Case& c : {Case{true, "GamePlayScene_7"}, Case{false, "GamePlayScene_5"}}) {
        SCOPED_TRACE(c.arrivesIn);
        // Only the second case rebuilds the fixture by hand: the first uses the one gtest set up
        // and leaves its scene, so `scene` must be made anew.
        if (!c.next) {
            TearDown();
            SetUp();
        }
        // The ad-loading cover keeps the buttons off for the first 6.2 s.
        wait(6.3);
        for (int i = 0; i < 3; ++i) dropPiece(i);
        ASSERT_TRUE(waitUntil([&] { return scene->switchArmed; }, 4));
        tap(scene->switchPlace.x, scene->switchPlace.y);
        // Leaves the machine in mid run: its sound is on and only the payment for the pieces has
        // been made.
        wait(1);
        EXPECT_EQ(coins(), kStartCoins + 5);
        EXPECT_EQ(audio().playingEffectCount(), 1u) << "the machine loops";
        engine::MenuItem* button = c.next ? scene->skeleton.nextButton : scene->skeleton.backButton;
        tap(button->position().x, button->position().y);
        // Checked before the wait for the next scene, so the sound must stop with the tap and not
        // when the change is over.
        EXPECT_EQ(audio().playingEffectCount(), 0u) << "the machine sound stopped";
        // Covers the change of scene and also the moment when the machine would have paid, had its
        // run gone on.
        wait(5);
        const std::string arrived = running()->className();
        EXPECT_EQ(arrived, c.arrivesIn);
        EXPECT_EQ(coins(), kStartCoins + 5) << "paid coins stay, the unfinished run pays nothing";
    }
}

TEST_F(CoinSlot, TheButtonsWaitForTheAdCover) {
    // The cover lasts about 6.2 s, so this tap falls on it. The second one comes at about 7.5 s,
    // well after it has gone.
    wait(6.0);
    tap(scene->skeleton.nextButton->position().x, scene->skeleton.nextButton->position().y);
    wait(1);
    EXPECT_EQ(running()->children().front(), scene) << "next is still covered";
    wait(0.5);
    tap(scene->skeleton.nextButton->position().x, scene->skeleton.nextButton->position().y);
    wait(1);
    // front() must not be called on an empty list, so a running scene without children counts as
    // having left.
    EXPECT_NE(running()->children().empty() ? nullptr : running()->children().front(), scene);
}

TEST_F(CoinSlot, TheBuildLogsItsStepsInTheirPlace) {
    // A fresh build with nothing of the first one left in the caches, so the explosion's
    // texture appears when the particle systems are made.
    engine().stage().replace(engine::Scene::create(engine()), 0);
    // Lets the replaced scene go first; purgeUnused() can drop only textures that nothing holds
    // any longer.
    step(2);
    engine::RenderServices::of(*engine_).textures().purgeUnused();
    // Zeroed so that finding 5 and the start balance later proves that the build wrote them.
    store().setInt(keys::kLevelSelected, 0);
    store().setInt(keys::kEarnCoin, 0);

    // What had happened by the time of one log line. It is sampled inside the log call, because
    // after the build only the final state could be read.
    struct Seen {
        std::string line;
        size_t touchGateWrites;  // the scene object and then the exit dialog reopen the gate
        bool particlesMade;
        bool keysWritten;
    };
    std::vector<Seen> seen;
    // The number of writes before the build; the sink cuts off that many, so the gate count covers
    // the build alone.
    const size_t gateBefore = engine().trace().capturedOfKind("kv_set").size();
    int sink = engine::addLogSink([&](std::string_view line) {
        if (line.rfind("log 6 ", 0) != 0) return;
        auto writes = engine().trace().capturedOfKind("kv_set");
        writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(gateBefore));
        const size_t gate = test_support::TraceLog(writes)
                                .all("kv_set", [](const test_support::Event& e) { return e.str("key") == "touchState"; })
                                .size();
        // The cached star.png stands for the particle systems having been made, and the two stored
        // numbers for the keys having been written.
        seen.push_back(
            {std::string(line), gate, engine::RenderServices::of(*engine_).textures().find("star.png") != nullptr,
             store().getInt(keys::kLevelSelected) == 5 && store().getInt(keys::kEarnCoin) == kStartCoins});
    });
    engine::Scene* built = GamePlayScene_6::createScene(engine());
    // Removed at once, because the sink refers to locals of this test and must not be called after
    // they are gone.
    engine::removeLogSink(sink);
    ASSERT_NE(built, nullptr);

    const Seen expected[] = {
        {"log 6 1", 1, false, false}, {"log 6 2", 2, false, false}, {"log 6 3", 2, true, false},
        {"log 6 3a", 2, true, true},  {"log 6 4", 2, true, true},   {"log 6 5", 2, true, true},
        {"log 6 6", 2, true, true},
    };
    // Fatal, since the loop uses the size of `seen` to index `expected`.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(expected[i].line);
        EXPECT_EQ(seen[i].line, expected[i].line);
        EXPECT_EQ(seen[i].touchGateWrites, expected[i].touchGateWrites) << "exit dialog built";
        EXPECT_EQ(seen[i].particlesMade, expected[i].particlesMade);
        EXPECT_EQ(seen[i].keysWritten, expected[i].keysWritten);
    }
}

}  // namespace
}  // namespace game_testing
