// The coin bar, the coin collection and the level-complete popup, on the rewards demo scene
// and the virtual clock (30 frames a second: frame 3 is 0.1 s, frame 27 is 0.9 s, ...).

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatch.h"
#include "game/common/Keys.h"
#include "game/demos/RewardsDemo.h"
#include "tests/game/GameFixture.h"

namespace game_testing {
namespace {

// The largest total a coin count can hold, 2147483647; the test of the upper limit counts back
// from it.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
// Played by two different moments, the burst at the start of a coin's flight and the end of the
// popup. Tests that count it must know which of them they have triggered.
constexpr const char* kCompletion = "sounds/completion.mp3";
constexpr const char* kCoins = "sounds/coins.mp3";

// Each test begins with the demo already running on an empty store. A test that needs another
// total calls start() again, which replaces the engine and the demo, so pointers taken from the
// earlier demo must not be used afterwards. Times are counted in frames from the call under test.
class Rewards : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        start();
    }
    // A fresh engine running the demo; `coins` is the total an earlier run left (none: absent).
    void start(std::optional<int32_t> coins = std::nullopt) {
        // The total is written while the engine boots, before the demo is launched, so the bar
        // finds it when it is built. Without a value the key is left absent, which is a different
        // case from a stored 0.
        if (coins)
            boot([c = *coins](engine::KeyValueStore& s) { s.setInt(keys::kCollectedCoins, c); });
        else
            boot();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(app_->launchInto("RewardsDemo"));
        demo = layer<RewardsDemo>();
        ASSERT_NE(demo, nullptr);
    }
    CoinRewards& rewards() { return demo->rewards; }
    // The buttons work once the ad-loading cover of a new scene has gone (a few seconds).
    void untilButtonsWork() {
        // Waits at most 30 * 20 = 600 frames, which is 20 seconds of virtual time, and stops at
        // the first frame with an enabled menu. Without this wait a tap would meet a disabled menu
        // and the scene would stay.
        for (int i = 0; i < 30 * 20 && !demo->skeleton.menu->isEnabled(); ++i) step();
        ASSERT_TRUE(demo->skeleton.menu->isEnabled());
    }
    engine::Size bg() const { return demo->background->contentSize(); }
    // The point where a coin's flight ends and its drop begins, 90 units over the basket's
    // position.
    engine::Vec2 aboveBasket() const {
        engine::Vec2 b = demo->rewards.basket()->position();
        return {b.x, b.y + 90};
    }
    size_t played(const std::string& file) const {
        size_t n = 0;
        // The cast is there because audio() is not a const method; the list is just read. Each
        // match adds true, that is 1, so the result is how often the file was played since the
        // engine started.
        for (const auto& e : const_cast<Rewards*>(this)->audio().playedEffects()) n += e.file == file;
        return n;
    }
    std::string label() { return rewards().totalLabel()->text(); }
    // Steps the clock to `frame` frames after a call made at frame `from`.
    void stepTo(int& at, int frame) {
        // Frames are given from the call, not from the previous probe: going from 5 to 26 steps 21
        // frames. "at" is updated through the reference, so the frames of a probe list have to
        // rise.
        step(frame - at);
        at = frame;
    }

    RewardsDemo* demo = nullptr;
};

// Positions in the middle or at the end of a movement are sums of float steps, so they are
// compared with a small tolerance.
void expectNear(engine::Vec2 got, engine::Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3);
    EXPECT_NEAR(got.y, want.y, 1e-3);
}

TEST_F(Rewards, TheBarShowsTheStoredTotalInTheTopLeft) {
    start(1234567);
    CoinRewards& r = rewards();
    ASSERT_NE(r.basket(), nullptr);
    EXPECT_EQ(r.basket()->imageName(), "coinSystem/basket.png");
    EXPECT_EQ(r.basket()->parent(), demo);
    EXPECT_EQ(r.basket()->localZ(), 8);
    // Positions are relative to the parent: the basket is placed in the scene, the bar on the
    // basket and the label on the bar, so moving the basket takes all three along.
    EXPECT_EQ(r.basket()->position(), engine::Vec2(65, bg().height - 100));
    EXPECT_EQ(r.bar()->imageName(), "coinSystem/bar.png");
    EXPECT_EQ(r.bar()->parent(), r.basket());
    EXPECT_EQ(r.bar()->localZ(), 1);
    EXPECT_EQ(r.bar()->position(), engine::Vec2(r.basket()->contentSize().width / 2, 10));
    engine::Label* l = r.totalLabel();
    EXPECT_EQ(l->parent(), r.bar());
    engine::Size plate = r.bar()->contentSize();
    EXPECT_EQ(l->position(), engine::Vec2(plate.width / 2 - 5, plate.height / 2 + 4));
    EXPECT_EQ(l->anchor(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(l->fontFile(), "fonts/ARLRDBD_0.TTF");
    EXPECT_FLOAT_EQ(l->fontSize(), 18);
    EXPECT_EQ(l->dimensions(), engine::Size());
    EXPECT_EQ(l->style().hAlign, engine::TextHAlign::Left);
    EXPECT_EQ(l->style().vAlign, engine::TextVAlign::Top);
    EXPECT_EQ(l->textColor(), (engine::Color4B{0, 0, 0, 255}));
    EXPECT_EQ(l->text(), "1234567");
    EXPECT_EQ(r.shownTotal(), 1234567);
    EXPECT_EQ(r.coin(), nullptr);
    EXPECT_EQ(r.panel(), nullptr);
    // Building the bar does not load the coin's sprite frames; the first collection does, as the
    // next test shows.
    EXPECT_FALSE(demo->skeleton.coinFramesLoaded);
}

TEST_F(Rewards, OneCollectionRewardsAtOnceThenBurstsFliesAndDrops) {
    EXPECT_EQ(label(), "0") << "an empty store shows 0";
    rewards().coinSystemImp();
    // At the call: the reward is stored and shown before the coin moves.
    EXPECT_EQ(store().getInt(keys::kCollectedCoins), 5);
    EXPECT_EQ(label(), "5");
    EXPECT_EQ(rewards().shownTotal(), 5);
    EXPECT_TRUE(demo->skeleton.coinFramesLoaded);
    engine::Sprite* coin = rewards().coin();
    engine::SpriteBatch* batch = rewards().coinBatch();
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->parent(), batch);
    EXPECT_EQ(batch->parent(), demo);
    EXPECT_EQ(batch->imageName(), "coinSystem/coins/coinPlist.png");
    EXPECT_EQ(batch->capacity(), 29u);
    EXPECT_EQ(batch->localZ(), 20);
    EXPECT_EQ(coin->imageName(), "0.png");
    EXPECT_FALSE(coin->empty());
    // 100 to the right of the centre and 100 below it, since y grows upwards.
    const engine::Vec2 startAt{bg().width / 2 + 100, bg().height / 2 - 100};
    EXPECT_EQ(coin->position(), startAt);
    // This particle system belongs to the scene, not to the coin: the collection moves it to the
    // coin's start and switches it on.
    engine::ParticleSystem* sparkle = demo->skeleton.completionSparkle;

    struct Probe {
        // Frames since the call at 30 a second, so frame 39 is 39 / 30 = 1.3 s. Most changes are
        // probed on the frame before and on the frame itself, which pins them to one frame.
        int frame;
        const char* what;
        std::function<void()> check;
    };
    const std::vector<Probe> probes = {
        {1, "spin frame 1", [&] { EXPECT_EQ(coin->imageName(), "1.png"); }},
        {2, "before the burst",
         [&] {
             EXPECT_FALSE(sparkle->isActive());
             EXPECT_EQ(played(kCompletion), 0u);
             EXPECT_EQ(coin->imageName(), "2.png");
         }},
        {3, "burst at 0.1 s",
         [&] {
             EXPECT_TRUE(sparkle->isActive());
             expectNear(sparkle->position(), startAt);
             EXPECT_EQ(played(kCompletion), 1u);
         }},
        {4, "spin frame 4", [&] { EXPECT_EQ(coin->imageName(), "4.png"); }},
        {5, "a turn takes 0.16 s", [&] { EXPECT_EQ(coin->imageName(), "1.png"); }},
        {26, "still flying", [&] { EXPECT_GT((aboveBasket() - coin->position()).length(), 1.0f); }},
        {27, "above the basket at 0.9 s", [&] { expectNear(coin->position(), aboveBasket()); }},
        {38, "hovering",
         [&] {
             // Z 20 keeps the coin in front of the basket, which has 8, for as long as it flies
             // and hovers.
             EXPECT_EQ(batch->localZ(), 20);
             EXPECT_EQ(played(kCoins), 0u);
             EXPECT_FLOAT_EQ(coin->scaleX(), 1);
         }},
        {39, "drop at 1.3 s",
         [&] {
             // From 20 to 7, one below the basket's 8, at the very frame the drop starts. If the
             // order changed later, the coin would slide down in front of the basket.
             EXPECT_EQ(batch->localZ(), 7) << "behind the basket";
             EXPECT_EQ(played(kCoins), 1u);
         }},
        {45, "moved down at 1.5 s, half shrunk",
         [&] {
             // The drop is 100 from a point 90 over the basket, so the coin ends 10 below the
             // basket's position.
             expectNear(coin->position(), aboveBasket() + engine::Vec2(0, -100));
             // The shrinking runs from 1.3 s to 1.7 s, twice as long as the drop. At 1.5 s it has
             // done 0.2 of 0.4 seconds, hence 0.5.
             EXPECT_NEAR(coin->scaleX(), 0.5f, 1e-3);
         }},
        {50, "not quite gone", [&] { EXPECT_GT(coin->scaleX(), 0.0f); }},
        {51, "gone at 1.7 s",
         [&] {
             EXPECT_FLOAT_EQ(coin->scaleX(), 0);
             EXPECT_FLOAT_EQ(coin->scaleY(), 0);
         }},
        {90, "left in the tree, still spinning",
         [&] {
             EXPECT_EQ(coin->parent(), batch);
             EXPECT_EQ(batch->parent(), demo);
             // The one action left is the endless spin; the flight, the drop and the shrinking
             // have ended. The coin is invisible through its scale of 0, not because it was
             // removed.
             EXPECT_EQ(coin->runningActionCount(), 1u);
             expectNear(coin->position(), aboveBasket() + engine::Vec2(0, -100));
         }},
    };
    int at = 0;
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        stepTo(at, p.frame);
        p.check();
    }
    EXPECT_EQ(store().getInt(keys::kCollectedCoins), 5) << "the flight adds nothing";
    EXPECT_EQ(played(kCompletion), 1u);
    EXPECT_EQ(played(kCoins), 1u);
}

TEST_F(Rewards, TwoCollectionsInOneSceneLeaveTwoCoinsAtScaleZero) {
    start(35);
    EXPECT_EQ(label(), "35");
    rewards().coinSystemImp();
    engine::Sprite* first = rewards().coin();
    EXPECT_EQ(label(), "40");
    // 90 frames are well past the 51 a coin needs, so the first one is at rest before the second
    // is made.
    step(90);
    rewards().coinSystemImp();
    engine::Sprite* second = rewards().coin();
    EXPECT_EQ(label(), "45");
    // Comparing with the first coin is possible because a finished coin stays in the tree; coin()
    // itself now returns the newer one.
    EXPECT_NE(first, second);
    EXPECT_NE(first->parent(), second->parent()) << "one batch per collection";
    step(60);
    for (engine::Sprite* c : {first, second}) {
        EXPECT_EQ(c->parent()->parent(), demo);
        EXPECT_EQ(c->parent()->localZ(), 7);
        EXPECT_FLOAT_EQ(c->scaleX(), 0);
    }
    EXPECT_EQ(store().getInt(keys::kCollectedCoins), 45);
    EXPECT_EQ(rewards().shownTotal(), 45);
    EXPECT_EQ(played(kCoins), 2u);
}

// The second call comes while the first coin is in the air. Both rewards count at once, and
// neither coin restarts, hurries or delays the other.
TEST_F(Rewards, ACollectionDuringAFlightKeepsBothCoinsOnTheirOwnTiming) {
    rewards().coinSystemImp();
    engine::Sprite* first = rewards().coin();
    step(15);  // 0.5 s later, the first coin is half way
    rewards().coinSystemImp();
    engine::Sprite* second = rewards().coin();
    EXPECT_EQ(store().getInt(keys::kCollectedCoins), 10);
    EXPECT_EQ(label(), "10");
    // Frame numbers from the first call.
    struct Probe {
        int frame;
        int firstZ, secondZ;
        size_t coinSounds;
    };
    // The second coin is 15 frames behind, so its drop comes at 15 + 39 = 54, while the first
    // drops at 39. Each drop is probed one frame before and on its frame.
    const std::vector<Probe> probes = {{38, 20, 20, 0}, {39, 7, 20, 1}, {53, 7, 20, 1}, {54, 7, 7, 2}};
    int at = 15;
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.frame);
        stepTo(at, p.frame);
        EXPECT_EQ(first->parent()->localZ(), p.firstZ);
        EXPECT_EQ(second->parent()->localZ(), p.secondZ);
        EXPECT_EQ(played(kCoins), p.coinSounds);
    }
    expectNear(second->position(), aboveBasket());
    // 15 + 51 = 66 is the frame at which the second coin reaches scale 0, the later of the two
    // endings.
    stepTo(at, 66);
    EXPECT_FLOAT_EQ(first->scaleX(), 0);
    EXPECT_FLOAT_EQ(second->scaleX(), 0);
    EXPECT_EQ(played(kCompletion), 2u);
}

TEST_F(Rewards, LeavingMidFlightKeepsTheStoredTotalForTheNextBar) {
    start(20);
    untilButtonsWork();
    rewards().coinSystemImp();
    // This reference keeps the coin alive when its scene is torn down, so it can still be examined
    // after the tap.
    engine::RefPtr<engine::Sprite> coin(rewards().coin());
    step(10);
    tap(580, 730);  // next
    EXPECT_EQ(store().getInt(keys::kCollectedCoins), 25);
    // Checked with no step after the tap, so the cache is emptied as the button is handled and not
    // when the scene finally goes.
    EXPECT_EQ(engine::RenderServices::of(*engine_).frames().frame("0.png"), nullptr)
        << "the frame cache was emptied";
    step(3);
    EXPECT_FALSE(coin->empty()) << "the old coin still shows its picture while its scene fades out";
    step(30);
    auto* next = layer<RewardsDemo>();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, demo);
    EXPECT_EQ(next->rewards.totalLabel()->text(), "25");
    // The new scene starts without the coin frames because the cache was emptied; its own first
    // collection has to load them again.
    EXPECT_FALSE(next->skeleton.coinFramesLoaded);
    EXPECT_EQ(store().getInt(keys::kCollectedCoins), 25);
}

TEST_F(Rewards, LeavingEmptiesTheWholeFrameCacheOnlyAfterACollection) {
    for (bool collected : {false, true}) {
        SCOPED_TRACE(collected ? "after a collection" : "no collection");
        start();
        untilButtonsWork();
        engine::SpriteFrameCache& frames = engine::RenderServices::of(*engine_).frames();
        engine::RefPtr<engine::Texture> tex =
            engine::RenderServices::of(*engine_).textures().get("coinSystem/bar.png");
        ASSERT_TRUE(tex);
        // A frame that has nothing to do with coins. If it disappears too, the whole cache was
        // emptied and not just the coin sheet.
        frames.add(engine::SpriteFrame::whole(tex, "another sheet's frame"));
        if (collected) {
            rewards().coinSystemImp();
            // Longer than the 51 frames of a flight, so this covers leaving after the coin has
            // come to rest; the test before covers leaving in mid-flight.
            step(60);
        }
        tap(580, 860);  // back
        // Both outcomes in one line: the frame has to be gone after a collection and still there
        // without one.
        EXPECT_EQ(frames.frame("another sheet's frame") == nullptr, collected);
        EXPECT_EQ(frames.size() == 0, collected);
        step(30);
    }
}

// A collection adds 5. From kMax - 6 and kMax - 5 the sum still fits; from kMax - 4 it would be
// one too large and is held at kMax. A negative total is not reset first, so -3 becomes 2, and an
// absent key counts as 0.
TEST_F(Rewards, TheTotalStopsAtTheLargestValueInsteadOfWrapping) {
    struct Case {
        std::optional<int32_t> before;
        int32_t after;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 5}, {0, 5},           {-3, 2},      {kMax - 6, kMax - 1},
        {kMax - 5, kMax},  {kMax - 4, kMax}, {kMax, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? std::to_string(*c.before) : "absent");
        start(c.before);
        rewards().coinSystemImp();
        EXPECT_EQ(store().getInt(keys::kCollectedCoins), c.after);
        EXPECT_EQ(label(), std::to_string(c.after));
    }
    // One more collection on top of the last case, which already stands at the maximum.
    rewards().coinSystemImp();
    EXPECT_EQ(label(), "2147483647") << "in full, without separators";
}

TEST_F(Rewards, ThePopupOpensSpinsClosesAndSwaysTheNextButton) {
    engine::MenuItem* next = demo->skeleton.nextButton;
    // Taken before the popup, because the button sways later and its resting place is needed to
    // measure that.
    const engine::Vec2 nextAt = next->position();
    engine::ParticleSystem* sparkle = demo->skeleton.popupSparkle;
    rewards().CongratsPopup();
    engine::Sprite* panel = rewards().panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->imageName(), "coinSystem/text/c_00.png");
    EXPECT_EQ(panel->parent(), demo);
    EXPECT_EQ(panel->localZ(), 25);
    EXPECT_EQ(panel->position(), engine::Vec2(bg().width / 2, bg().height / 2 + 50));
    EXPECT_FLOAT_EQ(panel->scaleX(), 0);
    // Places on the panel for pieces 1 to 5, so piece n is entry n - 1. All five exist from the
    // call on, but just 2 and 3 are visible then.
    const engine::Vec2 pieceAt[] = {{480, 250}, {190, 288}, {203, 146}, {440, 200}, {440, 100}};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        engine::Sprite* p = rewards().piece(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->imageName(), "coinSystem/text/c_0" + std::to_string(n) + ".png");
        EXPECT_EQ(p->parent(), panel);
        EXPECT_EQ(p->localZ(), 1);
        EXPECT_EQ(p->position(), pieceAt[n - 1]);
        EXPECT_EQ(p->isVisible(), n == 2 || n == 3);
    }
    EXPECT_EQ(rewards().levelNumber()->parent(), panel);
    // Above the pieces, which have 1, so the number is not covered by them.
    EXPECT_EQ(rewards().levelNumber()->localZ(), 3);
    EXPECT_EQ(rewards().levelNumber()->position(), engine::Vec2(184, 216));
    // The voice line starts at the call, before the panel shows.
    ASSERT_EQ(audio().playedEffects().size(), 1u);
    EXPECT_EQ(audio().playedEffects()[0].file, "sounds/level/level1.mp3");

    auto scale = [&] { return panel->scaleX(); };
    struct Probe {
        int frame;
        const char* what;
        std::function<void()> check;
    };
    // The panel opens from 0.1 s to 0.6 s, stands for 2.5 seconds and closes from 3.1 s to 3.5 s.
    // Its spin is shorter than its growth: 30 degrees a frame from frame 3 makes a full turn at
    // frame 15, while the scale reaches 1 at frame 18. One sway of the button takes 18 frames, so
    // the last probe is 20 sways and 9 frames after the finish, at the right-hand end, where the
    // tap below aims.
    const std::vector<Probe> probes = {
        {3, "opening starts at 0.1 s",
         [&] {
             EXPECT_FLOAT_EQ(panel->rotation(), 0);
             EXPECT_FLOAT_EQ(scale(), 0);
         }},
        {4, "turning", [&] { EXPECT_NEAR(panel->rotation(), 30, 1e-2); }},
        {15, "the spin is over before the scale",
         [&] {
             EXPECT_NEAR(panel->rotation(), 360, 1e-2);
             EXPECT_LT(scale(), 0.99f);
         }},
        {18, "fully open at 0.6 s", [&] { EXPECT_FLOAT_EQ(scale(), 1); }},
        {93, "closing starts at 3.1 s", [&] { EXPECT_FLOAT_EQ(scale(), 1); }},
        {94, "closing", [&] { EXPECT_LT(scale(), 1.0f); }},
        {104, "not yet finished",
         [&] {
             // One frame before the end, none of the closing effects may have started: the
             // sparkle, the sound and the sway all wait for the panel to be gone.
             EXPECT_FALSE(sparkle->isActive());
             EXPECT_EQ(played(kCompletion), 0u);
             EXPECT_EQ(next->position(), nextAt);
         }},
        {105, "finish at 3.5 s",
         [&] {
             EXPECT_FLOAT_EQ(scale(), 0);
             EXPECT_TRUE(sparkle->isActive());
             EXPECT_EQ(played(kCompletion), 1u);
         }},
        {114, "swayed right", [&] { expectNear(next->position(), nextAt + engine::Vec2(10, 0)); }},
        {123, "and back", [&] { expectNear(next->position(), nextAt); }},
        {105 + 18 * 20 + 9, "and on without end",
         [&] { expectNear(next->position(), nextAt + engine::Vec2(10, 0)); }},
    };
    int at = 0;
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        stepTo(at, p.frame);
        p.check();
    }
    EXPECT_EQ(panel->parent(), demo) << "the panel stays in the tree";
    // The voice line and the completion sound; the swaying adds no sound.
    EXPECT_EQ(audio().playedEffects().size(), 2u);
    // Next still leaves as usual.
    tap(nextAt.x + 10, nextAt.y);
    step(30);
    EXPECT_NE(layer<RewardsDemo>(), demo);
}

TEST_F(Rewards, ThePopupShowsAndSpeaksTheSelectedLevel) {
    for (int level = 1; level <= 6; ++level) {
        SCOPED_TRACE(level);
        // Set before the call because the popup takes its number picture and its voice line from
        // the stored level.
        store().setInt(keys::kLevelSelected, level);
        // Called again with the earlier popup still in the tree. levelNumber() returns the one
        // from the latest call, so it has to be read anew in each round.
        rewards().CongratsPopup();
        const std::string n = std::to_string(level);
        EXPECT_EQ(rewards().levelNumber()->imageName(), "coinSystem/text/levelCount/" + n + ".png");
        // The name alone would not show that a picture was found, so the sprite must also have
        // content.
        EXPECT_FALSE(rewards().levelNumber()->empty()) << "the pack has the picture";
        // The voice lines of earlier rounds stay in the list, so the last entry is the one that
        // belongs to this level.
        EXPECT_EQ(audio().playedEffects().back().file, "sounds/level/level" + n + ".mp3");
    }
}

}  // namespace
}  // namespace game_testing
