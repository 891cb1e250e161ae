// The jewelry shop's rules for taps that come at the wrong moment, and leaving mid-way.

#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/activities/GamePlaySceneJewleryShop.h"
#include "game/ads/exitMenu.h"
#include "game/common/Keys.h"
#include "tests/game/GameFixture.h"

namespace game_testing {
namespace {

// Plays the jewelry shop with taps and whole frames, and checks that a tap counts only when its
// prop or hint circle is armed. SetUp launches the scene and keeps its layer; the tests then read
// that layer's flags and nodes, the recorded sounds and the coins in the store. playToPropTwo is
// the shared route to the middle of the sequence: first prop, first hint, second hint. Its waits
// belong to the route, since a tap on a hint circle that is not yet shown is ignored.
class Shop : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use shop
        // without a null check.
        ASSERT_TRUE(app_->launchInto("GamePlaySceneJewleryShop"));
        shop = layer<GamePlaySceneJewleryShop>();
        ASSERT_NE(shop, nullptr);
    }
    // Seconds as whole frames.
    void wait(double s) { step(static_cast<int>(s * 30 + 0.5)); }
    void tapAt(engine::Vec2 p) { tap(p.x, p.y); }
    // Without `loop` each play of the file counts; with it, only plays started with that same loop
    // flag.
    size_t effectsOf(const std::string& file, std::optional<bool> loop = std::nullopt) {
        size_t n = 0;
        for (auto& e : audio().playedEffects())
            if (e.file == file && (!loop || e.loop == *loop)) ++n;
        return n;
    }
    // Plays up to the moment prop 2 is armed (the design has been chosen and paid).
    void playToPropTwo() {
        wait(0.6);
        tapAt(shop->propPositions[0]);
        wait(2.4);
        tapAt(shop->hintPositions[0]);
        wait(1.3);
        tapAt(shop->hintPositions[1]);
        wait(3.2);
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(shop->propArmed[1]);
    }
    // Points into the running scene, so a test that launches again must fetch it again.
    GamePlaySceneJewleryShop* shop = nullptr;
    const std::string designSound = "sounds/3rd-scene-call/selection-on-design.mp3";
};

TEST_F(Shop, TheSecondPropDoesNothingBeforeTheDesignStep) {
    wait(0.6);
    tapAt(shop->propPositions[1]);
    wait(1);
    EXPECT_TRUE(shop->propButtons[1]->isVisible());
    EXPECT_FALSE(shop->items[1]->isVisible());
    EXPECT_EQ(shop->currentStep, 0);
    EXPECT_TRUE(shop->propArmed[0]);
}

TEST_F(Shop, TheHiddenHintCircleTakesNoTap) {
    wait(0.6);
    // The circle waits off screen and hidden; tapping where it will appear does nothing yet.
    tapAt(shop->hintPositions[0]);
    tapAt(shop->hintPositions[1]);
    wait(0.5);
    EXPECT_EQ(effectsOf("sounds/3rd-scene-call/Page Turn Sounds.mp3"), 0u);
    EXPECT_FALSE(shop->pageTurnArmed);
    EXPECT_FALSE(shop->designArmed);
}

TEST_F(Shop, ASecondTapOnARunningPropDoesNothing) {
    wait(0.6);
    tapAt(shop->propPositions[0]);
    // Taken just after the first tap, while the book is still on its way.
    engine::Vec2 bookAt = shop->items[0]->position();
    tapAt(shop->propPositions[0]);
    wait(3);
    EXPECT_EQ(shop->items[0]->position(), shop->itemPositions[0]) << "the book slid in once";
    // Proves that the second tap really fell during the slide, without which the test would show
    // nothing.
    EXPECT_NE(bookAt, shop->itemPositions[0]);
    EXPECT_EQ(shop->items[0]->runningActionCount(), 0u);
    EXPECT_FALSE(shop->propArmed[0]);
}

TEST_F(Shop, NextWhileTheSelectionSoundLoopsStopsIt) {
    playToPropTwo();
    EXPECT_EQ(effectsOf(designSound, true), 1u);
    size_t stopsBefore = countEvents("effects_stopped");
    tapAt(shop->skeleton.nextButton->position());
    EXPECT_EQ(countEvents("effects_stopped"), stopsBefore + 1);
    EXPECT_EQ(audio().playingEffectCount(), 0u) << "the looping sound is gone";
    EXPECT_EQ(running()->className(), "GamePlaySceneJewleryMaking");
}

TEST_F(Shop, LeavingMidSequenceKeepsTheCoinsAlreadyPaid) {
    // Set before the relaunch, because building the shop copies the collected coins into
    // kEarnCoin.
    store().setInt(keys::kCollectedCoins, 40);
    app_->launchInto("GamePlaySceneJewleryShop");
    shop = layer<GamePlaySceneJewleryShop>();
    EXPECT_EQ(store().getInt(keys::kEarnCoin), 40);
    playToPropTwo();
    // Each collection pays 5: 40 becomes 45 here and 50 after the second.
    EXPECT_EQ(store().getInt(keys::kCollectedCoins), 45);
    tapAt(shop->propPositions[1]);
    wait(5.5);  // the second collection has been paid; the popup is 0.8 s away
    EXPECT_EQ(store().getInt(keys::kCollectedCoins), 50);
    tapAt(shop->skeleton.backButton->position());
    wait(1);
    EXPECT_EQ(running()->className(), "GamePlaySceneSelection");
    EXPECT_EQ(store().getInt(keys::kCollectedCoins), 50);
}

TEST_F(Shop, ATapThroughTheOpenExitPanelStillReachesTheScene) {
    auto* exit = dynamic_cast<exitMenu*>(shop->skeleton.exitLayer);
    ASSERT_NE(exit, nullptr);
    wait(1.2);  // past the exit dialog's touch block
    // Press and release are both queued and handled by the single step below.
    engine().queueKey(engine::KeyCode::Back, true);
    engine().queueKey(engine::KeyCode::Back, false);
    step();
    ASSERT_TRUE(exit->panelShown());
    tapAt(shop->propPositions[0]);
    EXPECT_FALSE(shop->propArmed[0]) << "the prop took the tap";
    EXPECT_TRUE(shop->items[0]->isVisible());
    wait(2.5);
    EXPECT_TRUE(shop->pageTurnArmed);
    EXPECT_TRUE(exit->panelShown());
    EXPECT_FALSE(engine().exitRequested());
}

TEST_F(Shop, BuildingWritesTheLevelAndTheCoinsAtTheStart) {
    EXPECT_EQ(store().getInt(keys::kLevelSelected), 1);
    // Far left of the 640-wide design; the book slides in from there when its prop is tapped.
    EXPECT_EQ(shop->items[0]->position().x, -1500);
    EXPECT_EQ(shop->items[0]->localZ(), 17);
    EXPECT_FALSE(shop->items[1]->isVisible());
    // The page is a child of the book, so it moves with it.
    EXPECT_EQ(shop->pages[3]->parent(), shop->items[0]);
    EXPECT_FLOAT_EQ(shop->speechBubble->scaleY(), 0);
    EXPECT_FLOAT_EQ(shop->tick->scaleX(), 0);
}

}  // namespace
}  // namespace game_testing
