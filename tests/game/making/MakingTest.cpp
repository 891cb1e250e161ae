// The jewelry workshop: a whole play through its own taps and drags on the virtual clock, the
// coins of each collection and the popup at the end, and the taps and drags that come at the
// wrong moment.

#include <string>

#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "game/activities/GamePlaySceneJewleryMaking.h"
#include "game/common/Keys.h"
#include "tests/game/GameFixture.h"

namespace game_testing {
namespace {

class Making : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        enter(0);
    }
    // Starts the game, then the workshop with `coins` already collected.
    void enter(int coins) {
        ASSERT_TRUE(app_->launchInto("Policy"));
        store().setInt(keys::kCollectedCoins, coins);
        engine().stage().runFirst(GamePlaySceneJewleryMaking::createScene(engine()));
        step();
        making = layer<GamePlaySceneJewleryMaking>();
        ASSERT_NE(making, nullptr);
    }
    // Seconds as whole frames.
    void wait(double s) { step(static_cast<int>(s * 30 + 0.5)); }
    void tapAt(engine::Vec2 p) { tap(p.x, p.y); }
    void down(engine::Vec2 p) {
        engine().queueTouch(engine::TouchPhase::Began, {p.x, p.y});
        step();
    }
    void moveTo(engine::Vec2 p) {
        engine().queueTouch(engine::TouchPhase::Moved, {p.x, p.y});
        step();
    }
    void up(engine::Vec2 p) {
        engine().queueTouch(engine::TouchPhase::Ended, {p.x, p.y});
        step();
    }
    // Picks the gem up at its home point, drags it to `to` in three moves and lets go.
    void drag(int g, engine::Vec2 to) {
        engine::Vec2 from = making->gemHomes[g];
        down(from);
        for (int k = 1; k <= 3; ++k) moveTo(from + (to - from) * (k / 3.0f));
        up(to);
    }
    size_t effectsOf(const std::string& file, std::optional<bool> loop = std::nullopt) {
        size_t n = 0;
        for (auto& e : audio().playedEffects())
            if (e.file == file && (!loop || e.loop == *loop)) ++n;
        return n;
    }
    int coins() { return store().getInt(keys::kCollectedCoins); }
    engine::Sprite* hint() { return making->skeleton.hintCircle; }

    // Plays the casting up to the moment step button 1 is armed.
    void playCasting() {
        wait(0.6);
        tapAt(making->stepButtonPosition);
        wait(1.9);
        ASSERT_TRUE(making->hintArmed[0]);
        tapAt(making->hintPoints[0]);
        wait(5.4);
        ASSERT_TRUE(making->buttonArmed[1]);
    }
    // Plays the cooling from step button 1 up to the moment the machine sound loops.
    void playToMachine() {
        tapAt(making->stepButtonPosition);
        wait(1.4);
        ASSERT_TRUE(making->hintArmed[1]);
        tapAt(making->hintPoints[1]);
        wait(1.6);
        ASSERT_EQ(effectsOf(machineSound, true), 1u);
    }
    // Plays from the machine sound to step button 2 being armed.
    void finishCooling() {
        wait(3.2);
        ASSERT_TRUE(making->hintArmed[2]);
        tapAt(making->hintPoints[2]);
        wait(3.4);
        ASSERT_TRUE(making->buttonArmed[2]);
    }
    void playToGems() {
        playCasting();
        playToMachine();
        finishCooling();
        tapAt(making->stepButtonPosition);
        wait(1.1);
        ASSERT_TRUE(making->gemFree[0] && making->gemFree[1] && making->gemFree[2] && making->gemFree[3]);
    }

    GamePlaySceneJewleryMaking* making = nullptr;
    const std::string selection = "sounds/selection.mp3";
    const std::string machineSound = "sounds/4rth-scene-machine/machine-sound.mp3";
};

TEST_F(Making, BuildingWritesTheLevelAndSetsTheStartStates) {
    EXPECT_EQ(store().getInt(keys::kLevelSelected), 2);
    EXPECT_EQ(store().getInt(keys::kEarnCoin), 0);
    EXPECT_EQ(making->castingPictures[1]->opacity(), 0);
    EXPECT_EQ(making->castingPictures[2]->position(), engine::Vec2(-1000, 482));
    EXPECT_EQ(making->castingPictures[3]->anchor(), engine::Vec2(0, 1));
    EXPECT_FLOAT_EQ(making->castingPictures[3]->scaleX(), 0);
    EXPECT_FALSE(making->castingPictures[4]->isVisible());
    engine::Sprite* door = making->fridgePictures[1];
    EXPECT_EQ(door->parent(), making->fridge);
    EXPECT_EQ(door->anchor(), engine::Vec2(1, 0.5f));
    EXPECT_FLOAT_EQ(door->scaleX(), 0.2f);
    EXPECT_FLOAT_EQ(door->scaleY(), 1);
    EXPECT_TRUE(making->fridgePictures[0]->isVisible());
    EXPECT_FALSE(making->fridgePictures[2]->isVisible());
    EXPECT_EQ(making->placedGems[3]->parent(), making->jewelryPiece);
    EXPECT_FALSE(hint()->isVisible());
    EXPECT_EQ(hint()->position(), making->hintPoints[0]);
    for (engine::Sprite* b : making->stepButtons) EXPECT_FALSE(b->isVisible());
}

// A whole play: three collections of 5 coins and the popup for level 2, the gems placed out of order.
TEST_F(Making, AFullPlayPaysThreeTimesAndEndsWithThePopup) {
    wait(0.4);
    EXPECT_FALSE(making->buttonArmed[0]) << "armed 0.5 s after the entry";
    wait(0.2);
    ASSERT_TRUE(making->buttonArmed[0]);
    EXPECT_TRUE(making->stepButtons[0]->isVisible());

    // Casting: the container is in and tilted 1.9 s after the tap, and the hint circle is up.
    tapAt(making->stepButtonPosition);
    EXPECT_FALSE(making->stepButtons[0]->isVisible());
    EXPECT_EQ(effectsOf(selection), 1u);
    wait(1.9);
    EXPECT_EQ(making->castingPictures[2]->position(), engine::Vec2(129, 482));
    EXPECT_FLOAT_EQ(making->castingPictures[2]->rotation(), 33);
    ASSERT_TRUE(hint()->isVisible());
    tapAt(making->hintPoints[0]);
    EXPECT_EQ(hint()->position(), making->parkPoint);
    EXPECT_TRUE(hint()->isVisible());
    // The collection is due 4.4 s after the tap (two frames of which have passed).
    step(128);
    EXPECT_EQ(coins(), 0);
    step(4);
    EXPECT_EQ(coins(), 5);
    EXPECT_FALSE(making->castingPictures[0]->isVisible());
    EXPECT_TRUE(making->castingPictures[4]->isVisible());
    wait(1.1);
    ASSERT_TRUE(making->buttonArmed[1]);
    EXPECT_EQ(making->buttonStep, 1);

    // Cooling: the fridge comes in, the door opens and the machine runs, the door closes.
    playToMachine();
    EXPECT_EQ(making->fridge->position(), making->fridgeOnScreen);
    EXPECT_FLOAT_EQ(making->fridgePictures[1]->scaleX(), 1);
    EXPECT_TRUE(making->fridgePictures[4]->isVisible());
    finishCooling();
    EXPECT_EQ(coins(), 10);
    EXPECT_EQ(making->fridgePictures[0]->imageName(), "JewMaking/frige/item3.png");
    EXPECT_FLOAT_EQ(making->fridgePictures[1]->scaleX(), 0.2f);
    EXPECT_EQ(making->fridge->position().x, 1400);

    // Decorating, in the order 3, 1, 4, 2.
    tapAt(making->stepButtonPosition);
    wait(1.1);
    EXPECT_EQ(making->grid->position(), making->gridOnScreen);
    EXPECT_EQ(making->jewelryPiece->position(), making->pieceOnScreen);
    for (int g : {2, 0, 3, 1}) {
        ASSERT_TRUE(making->gemFree[g]);
        drag(g, making->gemTargets[g]);
        EXPECT_FALSE(making->gemFree[g]) << "gem " << g + 1;
        wait(0.4);
        EXPECT_TRUE(making->placedGems[g]->isVisible());
        EXPECT_EQ(making->gems[g]->opacity(), 0);
    }
    EXPECT_EQ(coins(), 10);
    wait(1.1);  // the last collection comes 1.4 s after the last placement
    EXPECT_EQ(coins(), 15);
    wait(0.6);
    ASSERT_NE(making->rewards.levelNumber(), nullptr);
    EXPECT_EQ(making->rewards.levelNumber()->imageName(), "coinSystem/text/levelCount/2.png");
    wait(4);
    EXPECT_EQ(coins(), 15);

    // After the popup only the buttons answer.
    size_t selections = effectsOf(selection);
    for (engine::Vec2 p : {making->stepButtonPosition, making->hintPoints[0], making->hintPoints[1],
                           making->hintPoints[2], making->gemHomes[0]})
        tapAt(p);
    EXPECT_EQ(effectsOf(selection), selections);
    EXPECT_EQ(effectsOf("sounds/4rth-scene-machine/selection-set.mp3"), 4u);
}

TEST_F(Making, TapsAtTheWrongMomentDoNothing) {
    // Before the button is armed, and on the hint circle before its step.
    tapAt(making->stepButtonPosition);
    tapAt(making->hintPoints[0]);
    EXPECT_EQ(effectsOf(selection), 0u);
    wait(0.6);
    // A second tap on the running step, and on the hint circle before the container is in.
    tapAt(making->stepButtonPosition);
    tapAt(making->stepButtonPosition);
    tapAt(making->hintPoints[0]);
    EXPECT_EQ(effectsOf(selection), 1u);
    EXPECT_FALSE(making->hintArmed[0]);
    wait(1.9);
    tapAt(making->hintPoints[0]);
    tapAt(making->hintPoints[0]);  // the circle is parked off the screen now
    wait(1);
    EXPECT_EQ(effectsOf(selection), 2u);
    EXPECT_EQ(effectsOf("sounds/4rth-scene-machine/materail-drop-in-heart.mp3"), 1u);
    // The next step button sits where the first was; it waits for the end of the casting.
    tapAt(making->stepButtonPosition);
    EXPECT_EQ(effectsOf(selection), 2u);
    EXPECT_EQ(making->fridge->position(), making->fridgeStart);
}

TEST_F(Making, AGemLetGoEarlyReturnsHomeAndCanBeTakenAgain) {
    playToGems();
    const int z = making->gems[0]->localZ();
    drag(0, {480, 200});
    EXPECT_FALSE(making->gemHeld[0]);
    EXPECT_TRUE(making->gemFree[0]);
    EXPECT_EQ(hint()->position(), making->awayPoint);
    wait(0.35);
    EXPECT_EQ(making->gems[0]->position(), making->gemHomes[0]);
    EXPECT_EQ(making->gems[0]->localZ(), 30);
    EXPECT_NE(z, 30);
    drag(0, making->gemTargets[0]);
    EXPECT_FALSE(making->gemFree[0]) << "placed at the second try";
}

TEST_F(Making, ThePlacementLockHoldsOtherGemsStillWhileItRuns) {
    playToGems();
    drag(0, making->gemTargets[0]);
    ASSERT_TRUE(making->dropLock);
    down(making->gemHomes[1]);
    EXPECT_TRUE(making->gemHeld[1]) << "the pick-up works under the lock";
    EXPECT_EQ(hint()->position(), making->gemTargets[1]);
    moveTo({450, 300});
    EXPECT_EQ(making->gems[1]->position(), making->gemHomes[1]);
    wait(0.4);
    EXPECT_FALSE(making->dropLock);
    moveTo({440, 300});
    EXPECT_EQ(making->gems[1]->position(), engine::Vec2(440, 300));
    moveTo(making->gemTargets[1]);
    EXPECT_FALSE(making->gemFree[1]);
    up(making->gemTargets[1]);
}

TEST_F(Making, NextWhileTheMachineRunsStopsItsSound) {
    playCasting();
    playToMachine();
    size_t stopsBefore = countEvents("effects_stopped");
    tapAt(making->skeleton.nextButton->position());
    EXPECT_EQ(countEvents("effects_stopped"), stopsBefore + 1);
    EXPECT_EQ(audio().playingEffectCount(), 0u);
    wait(1);
    EXPECT_EQ(running()->className().rfind("GamePlayScene_4", 0), 0u) << running()->className();
}

TEST_F(Making, LeavingMidSequenceKeepsTheCoinsAlreadyPaid) {
    enter(40);
    EXPECT_EQ(store().getInt(keys::kEarnCoin), 40);
    playCasting();
    playToMachine();
    finishCooling();
    EXPECT_EQ(coins(), 50);
    tapAt(making->stepButtonPosition);
    tapAt(making->skeleton.backButton->position());
    wait(1);
    EXPECT_EQ(running()->className(), "GamePlaySceneJewleryShop");
    EXPECT_EQ(coins(), 50);
    EXPECT_EQ(store().getInt(keys::kEarnCoin), 50);
}

}  // namespace
}  // namespace game_testing
