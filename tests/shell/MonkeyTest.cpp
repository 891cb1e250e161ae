// The exerciser: its random numbers, what it finds to touch in a tree, its shrinking, and each
// of its checks, on small scenes made to break one of them (a scene that never changes, a coin
// total that falls, a store lost over a relaunch, ...). The whole game is exercised by the
// end-to-end tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "engine/action/Action.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/FileSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/store/KeyValueStore.h"
#include "shell/Monkey.h"
#include "shell/MonkeyShrink.h"

namespace sparkle {
namespace {

namespace fs = std::filesystem;
using namespace engine::act;

// Tests the exerciser from its parts up to whole runs: random numbers, the shrinker, finding spots
// in a scene, then exploring small scenes that break one rule each. MonkeyFixture ties the pieces
// of a run together: explore() makes a Monkey, launch() builds an engine whose trace lines go to
// that Monkey, and the Monkey calls launch() again whenever the game has to restart. The store's
// values live in the fixture, so they can outlast an engine or be thrown away on purpose. A
// failing run leaves a script, which the tests read back and compare with the reported failure.
TEST(MonkeyRandom, DrawsTheSameNumbersForASeedOnEveryMachine) {
    // xoshiro256** seeded by splitmix64, worked out independently of this code.
    MonkeyRandom raw(7);
    for (uint64_t expected :
         {0xb358faf74ef9765aull, 0x475c3d964f482cd2ull, 0xd6f1d349952c7996ull, 0xfb2938731e807240ull})
        EXPECT_EQ(raw.next(), expected);
    // The rolls scale the raw number instead of taking a remainder: the first draw is 0.7006 of
    // the full range, and 0.7006 * 6 = 4.2 gives 4; the second is 0.2788, and 0.2788 * 6 = 1.67
    // gives 1. Changing this would change what every seed replays.
    MonkeyRandom dice(7);
    std::vector<uint64_t> rolls;
    for (int i = 0; i < 12; ++i) rolls.push_back(dice.below(6));
    EXPECT_EQ(rolls, (std::vector<uint64_t>{4, 1, 5, 5, 5, 5, 0, 0, 2, 0, 3, 4}));
    // The same two raw draws as above, this time as fractions of the 64-bit range.
    MonkeyRandom unit(7);
    EXPECT_DOUBLE_EQ(unit.unit(), 0.7005764821796896);
    EXPECT_DOUBLE_EQ(unit.unit(), 0.2787512294737843);
    MonkeyRandom other(8);
    EXPECT_NE(other.next(), 0xb358faf74ef9765aull);
}

// The shrinker knows nothing of the game. It offers a subset of event indexes, is told whether the
// failure still shows, and goes on until candidate() returns null. For 40 events where 3 and 17
// are needed it must end with just those two.
TEST(Shrinker, FindsTheEventsAFailureNeeds) {
    struct Case {
        size_t count;
        std::set<size_t> needed;  // the failure shows when all of these are replayed
        size_t budget;
        // Zero means that no exact size is expected, only something smaller than the full list.
        size_t bestSize;
    };
    const Case cases[] = {
        {40, {3, 17}, 400, 2},   {1000, {999}, 400, 1}, {7, {0, 1, 2, 3, 4, 5, 6}, 400, 7},  // nothing can go
        {50, {}, 400, 1},         // fails whatever is replayed: one event is left
        {1000, {10, 500}, 6, 0},  // out of budget: the best so far, still failing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Shrinker shrinker(c.count, c.budget);
        // Stands in for a replay: the failure shows when the subset still holds all the needed
        // indexes. With none needed, any subset fails.
        auto fails = [&](const std::vector<size_t>& subset) {
            for (size_t n : c.needed)
                if (std::find(subset.begin(), subset.end(), n) == subset.end()) return false;
            return true;
        };
        while (const std::vector<size_t>* subset = shrinker.candidate()) {
            // Events have to be replayed in the order they were fed, so a subset may leave some
            // out but must not reorder them.
            EXPECT_TRUE(std::is_sorted(subset->begin(), subset->end()));
            shrinker.report(fails(*subset));
        }
        // The budget counts replays. A search that is cut short must still give a subset that
        // fails, since a smaller one that passes would be useless.
        EXPECT_LE(shrinker.tried(), c.budget);
        EXPECT_TRUE(fails(shrinker.best()));
        if (c.bestSize > 0) {
            EXPECT_EQ(shrinker.best().size(), c.bestSize);
        } else {
            EXPECT_LT(shrinker.best().size(), c.count);
        }
    }
}

// An engine on the generated asset pack, with a store that can outlast it (a relaunch).
class MonkeyFixture : public ::testing::Test {
  protected:
    // A store over values that outlive the engine; `whole` says how its check comes out.
    class KeptStore : public engine::KeyValueStore {
      public:
        // The map is shared and not copied, so a value written under one engine is there for the
        // store of the next.
        KeptStore(std::shared_ptr<std::map<std::string, engine::StoredValue>> values, bool whole)
            : values_(std::move(values)), whole_(whole) {}
        std::optional<engine::StoredValue> read(std::string_view key) override {
            auto it = values_->find(std::string(key));
            if (it == values_->end()) return std::nullopt;
            return it->second;
        }
        // The problem text is set only when the check fails, and it is what the "store" failure
        // quotes.
        bool checkIntegrity(std::string& problem) override {
            if (!whole_) problem = "a page is torn";
            return whole_;
        }

      protected:
        void write(std::string_view key, const engine::StoredValue& value) override {
            (*values_)[std::string(key)] = value;
        }

      private:
        std::shared_ptr<std::map<std::string, engine::StoredValue>> values_;
        bool whole_;
    };

    void SetUp() override {
        engine::setLogToStderr(false);
        // Test name and process id together keep tests that run at the same time out of each
        // other's folders.
        dir_ = fs::path(std::getenv("SPARKLE_BUILD")) / "monkey-unit" /
               (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The engine goes first: lines it may trace while it shuts down are handed to the Monkey,
        // which must still exist then.
        engine_.reset();
        monkey_.reset();
        engine::setLogToStderr(true);
        // After a failure the folder stays, so that the replay script can be looked at.
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // Serves both as the first launch and as the relaunch. A reference to the earlier engine is
    // dead after this call.
    engine::Engine& launch() {
        // The old engine must be gone before its values are replaced and a new store is opened on
        // them.
        engine_.reset();
        engine::EngineConfig config;
        config.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
        config.frameInterval = 1.0 / 30;
        // The exerciser reads every trace line.
        config.traceSink = [this](const std::string& line) {
            // Without a Monkey, as in the test that calls launch() directly, the lines are
            // dropped.
            if (monkey_) monkey_->traceLine(line);
        };
        engine::EngineServices services;
        // Plays a game whose store is lost: this launch starts from an empty map. It has to happen
        // before the engine is constructed, because makeStore reads values_ when it is called.
        if (forgetStore_) values_ = std::make_shared<std::map<std::string, engine::StoredValue>>();
        services.makeStore = [this](engine::Engine&) {
            return std::make_unique<KeptStore>(values_, storeWhole_);
        };
        engine_ = std::make_unique<engine::Engine>(config, std::move(services));
        engine::Scene* scene = engine::Scene::create(*engine_);
        scene->setClassName("TestScene");
        // A test without a builder gets an empty scene.
        if (build_) build_(*scene);
        engine_->stage().runFirst(scene);
        return *engine_;
    }

    // Runs `events` random events of `seed` over the scene that `build` makes at every launch.
    bool explore(long events, uint64_t seed = 1) {
        MonkeySettings settings;
        settings.events = events;
        settings.seed = seed;
        settings.replayFile = replay().string();
        settings.replayHint = "sparkle --headless --script " + replay().string();
        // Made before the launch, so that it hears the trace from the first line of the first
        // engine.
        monkey_ = std::make_unique<Monkey>(settings);
        launch();
        // The game is passed as functions because a relaunch replaces engine_. The first gives the
        // engine running now, the second starts a new one.
        MonkeyGame game{[this]() -> engine::Engine& { return *engine_; },
                        [this]() -> engine::Engine& { return launch(); },
                        {},
                        0};
        return monkey_->explore(game);
    }
    fs::path replay() const { return dir_ / "replay.script"; }
    // Gives an empty string when no script was left.
    std::string replayText() const {
        std::ifstream in(replay());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<Monkey> monkey_;
    std::function<void(engine::Scene&)> build_;
    std::shared_ptr<std::map<std::string, engine::StoredValue>> values_ =
        std::make_shared<std::map<std::string, engine::StoredValue>>();
    bool forgetStore_ = false;
    bool storeWhole_ = true;
};

// Runs `body` on the scene's first frame and after `seconds`.
void later(engine::Scene& scene, double seconds, std::function<void()> body) {
    // A node of its own for each call lets several timers run side by side in one scene. The wait
    // is an action, so it counts game time and not real time, and the body runs once when it is
    // over.
    engine::Node* n = engine::Node::create(scene.engine());
    scene.addChild(n);
    n->runAction(sequence(wait(seconds), call(std::move(body))));
}

// The image name is how the tests recognise an item again in the spots and scripts. With the
// anchor in the middle, `at` is the point where a tap lands.
engine::MenuItem* item(engine::Menu* menu, const char* image, engine::Vec2 at) {
    engine::Engine& e = menu->engine();
    engine::MenuItem* i = engine::MenuItem::create(e, engine::Sprite::create(e, image), nullptr, nullptr);
    i->setPosition(at);
    i->setAnchor({0.5f, 0.5f});
    menu->addItem(i);
    return i;
}

// The spots come in tree order, parents before later siblings, so the star on the background is
// listed first although it was added last. Left out are the background, the disabled item, the
// item of a disabled menu, the star off the screen, the star with no opacity and the star under a
// hidden node. Hidden circles are kept, as hints.
TEST_F(MonkeyFixture, FindsWhatAChildCouldTouch) {
    launch();
    engine::Scene* scene = engine_->stage().runningScene();
    auto add = [&](engine::Node* parent, const char* image, engine::Vec2 at, const char* name = "") {
        engine::Sprite* s = engine::Sprite::create(parent->engine(), image);
        s->setPosition(at);
        s->setAnchor({0.5f, 0.5f});
        s->setName(name);
        parent->addChild(s);
        return s;
    };
    engine::Sprite* background = add(scene, "mainMenu/bg.png", {320, 480});
    engine::Menu* menu = engine::Menu::create(scene->engine());
    scene->addChild(menu);
    item(menu, "back_btn.png", {100, 100});
    item(menu, "camera.png", {300, 100});
    item(menu, "home.png", {500, 100})->setEnabled(false);
    engine::Menu* off = engine::Menu::create(scene->engine());
    off->setEnabled(false);
    scene->addChild(off);
    item(off, "next_btn.png", {100, 300});
    add(scene, "circle.png", {200, 500})->setVisible(false);
    add(scene, "star.png", {400, 500});
    add(scene, "star.png", {2000, 500});  // off the screen
    add(scene, "star.png", {400, 700})->setOpacity(0);
    engine::Node* hidden = engine::Node::create(scene->engine());
    hidden->setVisible(false);
    scene->addChild(hidden);
    add(hidden, "star.png", {450, 450});
    // Beside the star under the same hidden parent, this one is still reported: being hidden rules
    // out a piece but not a hint.
    add(hidden, "circle.png", {450, 450});
    add(scene, "exitMenu/no.png", {440, 360}, "no");
    add(background, "star.png", {10, 10})->runAction(forever(rotateBy(1, 90)));

    std::vector<std::string> found;
    for (const MonkeySpot& s : findSpots(scene)) {
        // Indexed by the enum's value, so the words must stay in the order of the spot kinds.
        static const char* kinds[] = {"button", "nav", "piece", "panel", "hint"};
        found.push_back(std::string(kinds[static_cast<int>(s.kind)]) + " " + s.image +
                        (s.visible ? "" : " hidden") + (s.moving ? " moving" : ""));
    }
    const std::vector<std::string> expected = {
        "piece star.png moving", "nav back_btn.png",       "button camera.png",    "hint circle.png hidden",
        "piece star.png",        "hint circle.png hidden", "panel exitMenu/no.png"};
    EXPECT_EQ(found, expected);
}

// Neither item changes the scene, so the Monkey at last tries its escape: the back key, then the
// back button, then a wait for a change. When that does not come, the run ends as "stuck".
TEST_F(MonkeyFixture, AScreenThatNeverChangesFailsTheEscapeAndTheScriptReplaysUpToIt) {
    build_ = [](engine::Scene& scene) {
        engine::Menu* menu = engine::Menu::create(scene.engine());
        scene.addChild(menu);
        item(menu, "back_btn.png", {100, 860});  // pressed, it leads nowhere
        item(menu, "camera.png", {500, 200});
    };
    EXPECT_FALSE(explore(1000, 3));
    const MonkeyFailure& f = monkey_->failure();
    EXPECT_EQ(f.kind, "stuck");
    EXPECT_NE(f.detail.find("TestScene did not change within 15 s"), std::string::npos) << f.detail;
    EXPECT_GE(f.event, 200);
    EXPECT_LE(f.event, 400);

    MonkeyFailure read;
    std::vector<MonkeyEvent> events = readMonkeyScript(replayText(), &read);
    // Events are numbered from 1 and the failing one is written too, so the number of events read
    // equals the number of the failure.
    ASSERT_EQ(events.size(), static_cast<size_t>(f.event));
    EXPECT_EQ(events.back().kind, "escape");
    // Finding the text at position 0 means that the escape starts with it.
    EXPECT_EQ(events.back().lines.rfind("key back\nwait 0.7\n", 0), 0u) << events.back().lines;
    EXPECT_NE(events.back().lines.find("tap 100.0 860.0\nwait 1\n"), std::string::npos)
        << "the back button is pressed";
    EXPECT_EQ(read.event, f.event);
    EXPECT_EQ(read.kind, "stuck");
    EXPECT_EQ(read.detail, f.detail);
    // Every line is one the runner takes.
    ScriptError error;
    EXPECT_TRUE(parseScript(replayText(), error)) << error.line << ": " << error.message;
    EXPECT_NE(monkey_->summary().find("monkey: failed at event " + std::to_string(f.event) + ": stuck"),
              std::string::npos);
}

// The scene does not react, so the runs are expected to fail and leave a script to compare. Were
// the scripts empty, the last check would fail, since seed 6 would give the same text as seed 5.
TEST_F(MonkeyFixture, TheSameSeedFeedsTheSameEvents) {
    build_ = [](engine::Scene& scene) {
        engine::Menu* menu = engine::Menu::create(scene.engine());
        scene.addChild(menu);
        item(menu, "camera.png", {500, 200});
        engine::Sprite* piece = engine::Sprite::create(scene.engine(), "star.png");
        piece->setPosition(300, 400);
        scene.addChild(piece);
    };
    auto scriptOf = [&](uint64_t seed) {
        explore(1000, seed);
        return replayText();
    };
    const std::string first = scriptOf(5);
    EXPECT_EQ(scriptOf(5), first);
    EXPECT_NE(scriptOf(6), first);
}

// The builder runs at each launch, so each game ends itself 3 s after it starts. The coins are set
// to 10 again each time, which is no fall because the store is kept.
TEST_F(MonkeyFixture, AGameThatEndsItselfIsLaunchedAgainOnTheSameStore) {
    build_ = [](engine::Scene& scene) {
        later(scene, 0.5, [&e = scene.engine()] { e.store().setInt("kCollectedCoins", 10); });
        later(scene, 3, [&e = scene.engine()] { e.requestExit(0); });
    };
    EXPECT_TRUE(explore(150)) << monkey_->failure().kind << ": " << monkey_->failure().detail;
    EXPECT_GE(monkey_->exits(), 3);
    // The last exit may come just as the events run out, and then no launch follows it. With 4
    // exits there can be 3 or 4 relaunches.
    EXPECT_GE(monkey_->relaunches(), monkey_->exits() - 1);
    EXPECT_LE(monkey_->relaunches(), monkey_->exits());
    EXPECT_FALSE(fs::exists(replay())) << "a run that held leaves no script";
    ASSERT_EQ(monkey_->scenes().size(), 1u);
    // One scene name, entered once at the first launch and once more per relaunch.
    EXPECT_EQ(monkey_->scenes()[0].second, monkey_->relaunches() + 1);
}

TEST_F(MonkeyFixture, EachCheckReportsItsFault) {
    // The builder makes the fault, the two flags shape the store, and the last two fields are the
    // failure kind and a piece of its detail.
    struct Case {
        const char* name;
        std::function<void(engine::Scene&)> build;
        bool forgetStore, storeWhole;
        const char* kind;
        const char* detail;
    };
    const Case cases[] = {
        {"coins fall",
         [](engine::Scene& s) {
             later(s, 1, [&e = s.engine()] { e.store().setInt("kCollectedCoins", 50); });
             later(s, 2, [&e = s.engine()] { e.store().setInt("kCollectedCoins", 45); });
         },
         false, true, "coins", "fell from 50 to 45"},
        {"coins lost over a relaunch",
         [](engine::Scene& s) {
             later(s, 1, [&e = s.engine()] { e.store().setInt("kCollectedCoins", 30); });
             later(s, 2, [&e = s.engine()] { e.requestExit(0); });
         },
         true, true, "coins", "was 30 when the game ended and 0 when it started again"},
        {"missing asset",
         [](engine::Scene& s) {
             later(s, 1, [&e = s.engine()] { e.files().reportMissing("gone.png"); });
         },
         false, true, "missing", "\"gone.png\""},
        {"damaged store", nullptr, false, false, "store", "a page is torn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build_ = c.build;
        forgetStore_ = c.forgetStore;
        storeWhole_ = c.storeWhole;
        // New values per case; coins left over from an earlier case would otherwise look like a
        // fall or hide one.
        values_ = std::make_shared<std::map<std::string, engine::StoredValue>>();
        EXPECT_FALSE(explore(100));
        EXPECT_EQ(monkey_->failure().kind, c.kind);
        EXPECT_NE(monkey_->failure().detail.find(c.detail), std::string::npos) << monkey_->failure().detail;
        EXPECT_NE(replayText().find(std::string("# failed at event ") +
                                    std::to_string(monkey_->failure().event) + ": " + c.kind),
                  std::string::npos);
    }
    // No game is needed here: a trace line cut off in the middle of its JSON is a failure by
    // itself.
    MonkeySettings settings;
    settings.replayFile = replay().string();
    Monkey bare(settings);
    bare.traceLine("{\"t\":1,\"ev\":\"log\",\"text\":\"cut");
    EXPECT_EQ(bare.failure().kind, "trace");
}

// The run happens in a child process, which the abort kills. The signal is reported and still ends
// the process, as KilledBySignal demands. The parent then reads the script the child left on disk.
TEST_F(MonkeyFixture, ACrashIsReportedWithTheEventAndLeftInTheScript) {
    build_ = [](engine::Scene& s) { later(s, 4, [] { std::abort(); }); };
    EXPECT_EXIT(explore(100, 9), ::testing::KilledBySignal(SIGABRT),
                "monkey: seed 9, event [0-9]+: crash: SIGABRT; replay: ");
    MonkeyFailure f;
    std::vector<MonkeyEvent> events = readMonkeyScript(replayText(), &f);
    EXPECT_EQ(f.kind, "crash");
    EXPECT_EQ(f.detail, "SIGABRT");
    // The event under way at the crash is in the script already, or the last step needed to repeat
    // it would be lost.
    EXPECT_EQ(static_cast<size_t>(f.event), events.size());
}

// A "# event" comment opens an event and gives its kind; the lines up to the next one belong to
// it, line ends included. The failure line is split after the kind, so a colon inside the detail
// stays part of it.
TEST(MonkeyScript, ReadsTheEventsAndTheFailureBack) {
    MonkeyFailure f;
    std::vector<MonkeyEvent> events = readMonkeyScript(
        "# Events fed by the sparkle exerciser, seed 3.\n"
        "# event 1: tap\ntap 1.0 2.0\nwait 0.10\n"
        "# event 2: relaunch\nrelaunch\n"
        "# event 3: escape\nkey back\nwait 0.7\n"
        "# failed at event 3: stuck: TestScene did not change: at all\n",
        &f);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, "tap");
    EXPECT_EQ(events[0].lines, "tap 1.0 2.0\nwait 0.10\n");
    EXPECT_EQ(events[1].lines, "relaunch\n");
    EXPECT_EQ(f.event, 3);
    EXPECT_EQ(f.kind, "stuck");
    EXPECT_EQ(f.detail, "TestScene did not change: at all");
}

}  // namespace
}  // namespace sparkle
