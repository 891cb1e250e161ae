// The six activities played in one session on the real store, over a file layer whose disk
// fills in the middle of the play and is freed only once the play is over: when the app goes
// to the background every coin the coin bar showed is in the store's file. The log's largest
// size over a play on a disk with room is recorded.

#include <gtest/gtest.h>
#include <jansson.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/media/recording/RecordingAudio.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/store/sqlite/SqliteStore.h"
#include "game/app/SparkleApplication.h"
#include "game/common/Keys.h"
#include "game/common/SceneDirectory.h"
#include "tests/engine/store/FaultVfs.h"
#include "tests/engine/store/StoreTestSupport.h"
#include "tests/support/ScriptedPlay.h"

namespace {

using engine::testing::FaultVfs;

// The text of the coin bar's label in the last tree `play` dumped ("" when none).
std::string shownCoins(const test_support::TraceLog& trace) {
    std::vector<const test_support::Event*> trees = trace.all("tree");
    if (trees.empty()) return "";
    json_t* nodes = json_object_get(trees.back()->json, "nodes");
    json_int_t bar = -1;
    size_t i;
    json_t* node;
    json_array_foreach(nodes, i, node) {
        const char* image = json_string_value(json_object_get(node, "image"));
        if (image && std::string(image) == "coinSystem/bar.png") bar = json_integer_value(json_object_get(node, "id"));
    }
    json_array_foreach(nodes, i, node) {
        const char* text = json_string_value(json_object_get(node, "text"));
        if (text && json_integer_value(json_object_get(node, "parent")) == bar) return text;
    }
    return "";
}

constexpr const char* kFile = engine::SqliteStore::kDefaultFileName;

struct Activity {
    const char* scene;
    const char* script;
    int coinsAfter;  // from an empty store
};
const Activity kActivities[] = {
    {"GamePlaySceneJewleryShop", "shop_play.script", 10}, {"GamePlaySceneJewleryMaking", "making_play.script", 25},
    {"GamePlayScene_4", "machine_play.script", 35},       {"GamePlayScene_5", "pouring_play.script", 65},
    {"GamePlayScene_6", "coinslot_play.script", 75},      {"GamePlayScene_7", "mirror_play.script", 90},
};

// The game launched on the store over the fault-injecting layer, in a fresh data folder.
class StorePlay : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogToStderr(false);
        engine::EngineConfig config;
        config.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
        engine::EngineServices services;
        services.makeStore = [this](engine::Engine&) {
            engine::SqliteStore::Options options;
            options.vfs = FaultVfs::kName;
            options.quietTime = quietTime_;
            options.forceFrames = forceFrames_;
            return std::make_unique<engine::SqliteStore>(dir_.path(), kFile, options);
        };
        services.makeAudio = [](engine::Engine& e) { return std::make_unique<engine::RecordingAudio>(e.files()); };
        game_ = std::make_unique<engine::Engine>(config, std::move(services));
        game_->trace().startCapture();
        app_ = std::make_unique<SparkleApplication>(*game_);
        ASSERT_TRUE(app_->launchInto("Policy"));
    }
    void TearDown() override {
        app_.reset();
        game_.reset();
        vfs_.reset();
        engine::setLogToStderr(true);
    }
    // Plays the activity's script in its scene; the coin bar's text at its end.
    std::string play(const Activity& a) {
        game_->stage().replace(game_->service<SceneDirectory>().make(*game_, a.scene), 0);
        test_support::Play played = test_support::runPlay(*game_, a.script);
        EXPECT_EQ(played.error, "");
        return shownCoins(played.trace);
    }
    engine::SqliteStore& store() { return static_cast<engine::SqliteStore&>(game_->store()); }
    size_t events(const char* kind) { return game_->trace().capturedOfKind(kind).size(); }

    FaultVfs& vfs_ = FaultVfs::install();
    engine::testing::TempDir dir_;
    std::chrono::milliseconds quietTime_ = engine::SqliteStore::Options{}.quietTime;
    int forceFrames_ = engine::SqliteStore::Options{}.forceFrames;
    std::unique_ptr<engine::Engine> game_;
    std::unique_ptr<SparkleApplication> app_;
};

// The worker folds the log back on its own whenever the game is quiet long enough, and how
// often that is depends on how fast the machine plays: an emulated run is quiet often enough
// that the log is cut back within the room it already has, and no write then needs more disk.
// Here the worker never folds on its own, so the log grows and the full disk is met at the
// third activity on any machine.
class StorePlayFullDisk : public StorePlay {
protected:
    void SetUp() override {
        quietTime_ = std::chrono::hours(1);
        StorePlay::SetUp();
    }
};

TEST_F(StorePlayFullDisk, DiskFullMidwayEndsWithEveryCoinShownInTheStoreOnceSpaceIsBack) {
    std::string shown;
    for (const Activity& a : kActivities) {
        SCOPED_TRACE(a.scene);
        if (std::string(a.scene) == "GamePlayScene_4") vfs_.setFreeSpace(0, /*freedSpaceReturns=*/false);
        shown = play(a);
        ASSERT_EQ(shown, std::to_string(a.coinsAfter));
    }
    // The disk has been full since the third activity, and that was said once.
    EXPECT_GT(store().pendingWrites(), 0u);
    EXPECT_EQ(events("store_unwritable"), 1u);

    // Space comes back; the app goes to the background, where the phone may end it.
    vfs_.setFreeSpace(-1);
    app_->enteredBackground();
    EXPECT_EQ(store().pendingWrites(), 0u);
    EXPECT_EQ(events("store_writable"), 1u);
    EXPECT_EQ(engine::testing::querySql(dir_.file(kFile), "SELECT value FROM kv WHERE key = 'kCollectedCoins'"), shown);
}

// With room on the disk the log is cut back as the play goes. The play runs here some hundred
// times faster than on a phone, where the game is quiet for most of each 33 ms frame, so the
// quiet moments the worker waits for are not there to be had; the worker is told not to wait
// for them, and to cut the log back regardless once it holds 64 pages. The log then never holds
// more than that and one burst of writes (the launch values, some 25 keys in one frame, are the
// longest), where a log that is not cut back holds the whole play (over 110 pages).
class StorePlayAtPace : public StorePlay {
protected:
    void SetUp() override {
        quietTime_ = std::chrono::milliseconds(0);
        forceFrames_ = 64;
        StorePlay::SetUp();
    }
};

TEST_F(StorePlayAtPace, TheLogStaysShortOverAWholePlay) {
    for (const Activity& a : kActivities) EXPECT_EQ(play(a), std::to_string(a.coinsAfter)) << a.scene;
    EXPECT_GT(vfs_.largestLog(), 0);
    EXPECT_LE(vfs_.largestLog(), 32 + (64 + 32) * (24 + 4096));
    RecordProperty("largest_log_bytes", std::to_string(vfs_.largestLog()));
}

}  // namespace
