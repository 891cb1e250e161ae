// The two-button machine on the virtual clock: a whole play (both products, two payments, the
// level-3 popup) and the taps that come at the wrong moment, and leaving mid-way.

#include <functional>
#include <optional>
#include <string>

#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/activities/GamePlayScene_4.h"
#include "game/common/Keys.h"
#include "tests/game/GameFixture.h"

namespace game_testing {
namespace {

class Machine : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        start();
    }
    // The start-up values, then the machine as the running scene.
    void start() {
        ASSERT_TRUE(app_->launchInto("Policy"));
        engine().stage().replace(GamePlayScene_4::createScene(engine()), 0);
        step();
        machine = layer<GamePlayScene_4>();
        ASSERT_NE(machine, nullptr);
    }

  public:  // the helpers are also used by the table of cases below
    // Seconds as whole frames.
    void wait(double s) { step(static_cast<int>(s * 30 + 0.5)); }
    void tapAt(engine::Vec2 p) { tap(p.x, p.y); }
    size_t effectsOf(const std::string& file) {
        size_t n = 0;
        for (auto& e : audio().playedEffects())
            if (e.file == file) ++n;
        return n;
    }
    int coins() { return store().getInt(keys::kCollectedCoins); }
    static bool treeHasImage(engine::Node* node, const std::string& image) {
        if (auto* s = dynamic_cast<engine::Sprite*>(node); s && s->imageName() == image && s->isVisible())
            return true;
        for (engine::Node* child : node->children())
            if (treeHasImage(child, image)) return true;
        return false;
    }
    // Plays up to the moment button 1 is armed: 0.5 s, then 4.7 s after the tap on button 0.
    void playToButtonOne() {
        wait(0.6);
        tapAt(machine->buttonPositions[0]);
        wait(4.8);
        ASSERT_TRUE(machine->buttonArmed[1]);
    }
    GamePlayScene_4* machine = nullptr;
    const std::string selection = "sounds/selection.mp3";
};

TEST_F(Machine, AWholePlayPaysTwiceAndEndsInTheLevelThreePopup) {
    store().setInt(keys::kCollectedCoins, 20);
    start();
    EXPECT_EQ(store().getInt(keys::kLevelSelected), 3);
    EXPECT_EQ(store().getInt(keys::kEarnCoin), 20);
    EXPECT_FLOAT_EQ(machine->products[0]->scaleX(), 0);
    EXPECT_FLOAT_EQ(machine->finalPicture->scaleX(), 0);
    EXPECT_FALSE(machine->skeleton.hintCircle->isVisible());

    wait(0.4);
    EXPECT_FALSE(machine->buttonArmed[0]) << "armed only 0.5 s after the entry";
    wait(0.2);
    ASSERT_TRUE(machine->buttonArmed[0]);
    EXPECT_GT(machine->buttons[0]->runningActionCount(), 0u) << "the button pulses";

    tapAt(machine->buttonPositions[0]);
    EXPECT_EQ(effectsOf(selection), 1u);
    EXPECT_FALSE(machine->buttonArmed[0]);
    wait(1.1);  // 0.4 s, then 0.7 s of growth
    EXPECT_NEAR(machine->products[0]->scaleX(), 1.0f, 1e-3);
    wait(1.7);  // the ending starts at 1.4 s and takes the product away from 2.9 s
    EXPECT_NEAR(machine->products[0]->scaleX(), 1.0f, 1e-3);
    wait(0.4);  // gone by 3.2 s
    EXPECT_NEAR(machine->products[0]->scaleX(), 0.0f, 1e-3);
    EXPECT_EQ(coins(), 20);
    wait(0.6);  // paid at 3.7 s
    EXPECT_EQ(coins(), 25);
    EXPECT_FALSE(machine->buttonArmed[1]);
    wait(1.0);  // button 1 armed at 4.7 s
    EXPECT_EQ(machine->currentStep, 1);
    ASSERT_TRUE(machine->buttonArmed[1]);
    EXPECT_EQ(machine->buttons[0]->runningActionCount(), 0u) << "button 0 no longer pulses";

    tapAt(machine->buttonPositions[1]);
    EXPECT_EQ(effectsOf(selection), 2u);
    wait(1.1);
    EXPECT_NEAR(machine->products[1]->scaleX(), 1.0f, 1e-3);
    EXPECT_EQ(effectsOf("sounds/4rth-scene-machine/speaking/start.mp3"), 0u);
    wait(0.7);  // the ending starts 1.4 s after the tap, the picture is full 0.3 s later
    EXPECT_EQ(effectsOf("sounds/4rth-scene-machine/speaking/start.mp3"), 1u);
    EXPECT_NEAR(machine->finalPicture->scaleX(), 1.0f, 1e-3);
    wait(3.0);  // shrunk away from 4.4 s to 4.7 s
    EXPECT_NEAR(machine->finalPicture->scaleX(), 0.0f, 1e-3);
    EXPECT_EQ(coins(), 25);
    wait(1.9);  // paid 6.6 s after the tap
    EXPECT_EQ(coins(), 30);
    EXPECT_EQ(effectsOf("sounds/level/level3.mp3"), 0u);
    EXPECT_EQ(machine->skeleton.nextButton->runningActionCount(), 0u);
    wait(1.0);  // the popup 7.6 s after the tap
    EXPECT_EQ(effectsOf("sounds/level/level3.mp3"), 1u);
    wait(4);
    EXPECT_TRUE(treeHasImage(running(), "coinSystem/text/levelCount/3.png"));
    EXPECT_GT(machine->skeleton.nextButton->runningActionCount(), 0u) << "the next button sways";
    EXPECT_EQ(coins(), 30);

    // Nothing more on the machine reacts; next leads to the liquid pouring.
    tapAt(machine->buttonPositions[0]);
    tapAt(machine->buttonPositions[1]);
    EXPECT_EQ(effectsOf(selection), 2u);
    tapAt(machine->skeleton.nextButton->position());
    wait(1);
    EXPECT_EQ(running()->className(), "GamePlayScene_5");
    EXPECT_EQ(coins(), 30);
}

TEST_F(Machine, TapsAtTheWrongMomentDoNothing) {
    struct Case {
        const char* name;
        std::function<void(Machine&)> taps;
        engine::Vec2 lastTap;  // the touch sparkle follows every touch down
    };
    const Case cases[] = {
        {"button 1 before step 0 has ended",
         [](Machine& m) {
             m.wait(0.6);
             m.tapAt({410, 698});
         },
         {410, 698}},
        {"button 0 before it is armed",
         [](Machine& m) {
             m.tapAt({297, 710});
         },
         {297, 710}},
        {"outside the current button",
         [](Machine& m) {
             m.wait(0.6);
             m.tapAt({100, 200});
         },
         {100, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot();
        start();
        c.taps(*this);
        wait(3);
        EXPECT_EQ(effectsOf(selection), 0u);
        EXPECT_FLOAT_EQ(machine->products[0]->scaleX(), 0);
        EXPECT_FLOAT_EQ(machine->products[1]->scaleX(), 0);
        EXPECT_EQ(machine->currentStep, 0);
        EXPECT_TRUE(machine->buttonArmed[0]);
        EXPECT_FALSE(machine->buttonArmed[1]);
        EXPECT_EQ(machine->skeleton.touchSparkle->position(), c.lastTap);
    }
}

TEST_F(Machine, TapsDuringARunningStepRunNothingMore) {
    wait(0.6);
    tapAt(machine->buttonPositions[0]);
    tapAt(machine->buttonPositions[0]);
    wait(0.5);
    tapAt(machine->buttonPositions[0]);
    tapAt(machine->buttonPositions[1]);  // step 0 is still running: button 1 is not armed yet
    EXPECT_EQ(effectsOf(selection), 1u);
    wait(6);
    EXPECT_FLOAT_EQ(machine->products[1]->scaleX(), 0);
    EXPECT_EQ(coins(), 5) << "one payment";
    EXPECT_EQ(machine->currentStep, 1);
    EXPECT_TRUE(machine->buttonArmed[1]);
}

TEST_F(Machine, LeavingMidSequenceKeepsTheCoinsAlreadyPaid) {
    playToButtonOne();
    ASSERT_EQ(coins(), 5);
    tapAt(machine->buttonPositions[1]);
    wait(3);  // the final picture is showing; the second payment is 3.6 s away
    tapAt(machine->skeleton.backButton->position());
    EXPECT_EQ(effectsOf(selection), 3u) << "the back button's sound";
    wait(6);
    EXPECT_EQ(running()->className(), "GamePlaySceneJewleryMaking");
    EXPECT_EQ(coins(), 5) << "what was paid stays, and nothing is paid after leaving";
}

TEST_F(Machine, LeavingJustBeforeAPaymentPaysNothing) {
    wait(6.3);  // past the ad-loading cover, so the scene's own buttons answer
    tapAt(machine->buttonPositions[0]);
    ASSERT_FALSE(machine->buttonArmed[0]);
    wait(3.4);  // product 0 has gone; the payment is 0.3 s away, within the fade
    tapAt(machine->skeleton.nextButton->position());
    wait(5);
    EXPECT_EQ(running()->className(), "GamePlayScene_5");
    EXPECT_EQ(coins(), 0);
}

}  // namespace
}  // namespace game_testing
