// The store on storage that fails as a phone's does (through the fault-injecting file layer):
// a full disk, I/O errors, storage gone read-only, a read-only folder at launch; where the
// syncs happen and how long the log grows; and what a power cut leaves after a pause.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/store/sqlite/SqliteStore.h"
#include "tests/engine/store/FaultVfs.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace engine {
namespace {

using engine::testing::FaultVfs;
using engine::testing::querySql;
using engine::testing::TempDir;

constexpr const char* kFile = SqliteStore::kDefaultFileName;
// One page of the log as the store writes it: a frame header and a 4 KB page.
constexpr long long kFrameBytes = 24 + 4096;

SqliteStore::Options faultOptions() {
    SqliteStore::Options options;
    options.vfs = FaultVfs::kName;
    options.quietTime = std::chrono::milliseconds(0);  // the tests say when the writer is quiet (settle)
    return options;
}

class StoreFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLogToStderr(false);
        trace_.startCapture();
    }
    void TearDown() override {
        vfs_.reset();
        setLogToStderr(true);
    }

    std::unique_ptr<SqliteStore> open(const TempDir& dir) {
        auto store = std::make_unique<SqliteStore>(dir.path(), kFile, faultOptions());
        store->setTrace(&trace_);
        return store;
    }
    // The value under `key` as the file holds it, read by a connection of its own.
    static std::string inFile(const TempDir& dir, const std::string& key) {
        return querySql(dir.file(kFile), "SELECT value FROM kv WHERE key = '" + key + "'");
    }
    size_t events(const char* kind) const { return trace_.capturedOfKind(kind).size(); }

    FaultVfs& vfs_ = FaultVfs::install();
    Trace trace_;
};

// The disk fills in the middle of a play and is freed later: every coin the screen showed is in
// the file once space is back, whichever comes first of the next write, a pause or the close.
TEST_F(StoreFaultsTest, FullDiskKeepsEveryValueUntilSpaceIsBack) {
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<SqliteStore>&)> spaceBack;
    } cases[] = {
        {"the next write", [](auto& store) { store->setInt("kLevelSelected", 3); }},
        {"a pause", [](auto& store) { store->pause(); }},
        {"the close", [](auto& store) { store.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace_.stopCapture();
        trace_.startCapture();
        TempDir dir;
        LogCapture log;
        auto store = open(dir);
        ASSERT_TRUE(store->persistent());
        store->setInt("kCollectedCoins", 10);
        store->pause();
        vfs_.setFreeSpace(0, /*freedSpaceReturns=*/false);
        int32_t shown = 10;
        for (int i = 0; i < 30; ++i) {
            shown += 5;
            store->setInt("kCollectedCoins", shown);
            store->setBool("touchState", i % 2 == 0);
            ASSERT_EQ(store->getInt("kCollectedCoins"), shown);  // what the coin bar shows
        }
        EXPECT_EQ(store->pendingWrites(), 2u);
        EXPECT_EQ(inFile(dir, "kCollectedCoins"), "10");
        store->pause();  // still full: nothing is dropped
        EXPECT_EQ(store->pendingWrites(), 2u);
        // Said once, clearly, however many writes failed.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("cannot save to " + dir.file(kFile)), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find("full"), std::string::npos) << log.lines()[0];
        EXPECT_EQ(events("store_unwritable"), 1u);

        vfs_.setFreeSpace(-1);
        c.spaceBack(store);
        EXPECT_EQ(inFile(dir, "kCollectedCoins"), std::to_string(shown));
        EXPECT_EQ(inFile(dir, "touchState"), "0");
        if (store) {
            EXPECT_EQ(store->pendingWrites(), 0u);
            std::string problem;
            EXPECT_TRUE(store->checkIntegrity(problem)) << problem;
            EXPECT_EQ(events("store_writable"), 1u);
            EXPECT_TRUE(log.contains("saved to " + dir.file(kFile) + " again")) << log.lines().back();
        }
    }
}

// With the disk full but the log holding pages, folding the log back frees enough for the
// write: it goes in at once and nothing is said.
TEST_F(StoreFaultsTest, FullDiskFoldsTheLogBackAndRetries) {
    TempDir dir;
    LogCapture log;
    auto store = open(dir);
    store->setInt("kCollectedCoins", 0);
    store->pause();  // the file has its pages: folding the log back does not grow it
    for (int i = 1; i < 10; ++i) store->setInt("kCollectedCoins", 5 * i);
    vfs_.setFreeSpace(0);
    store->setInt("kCollectedCoins", 50);
    EXPECT_EQ(store->pendingWrites(), 0u);
    EXPECT_EQ(inFile(dir, "kCollectedCoins"), "50");
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    EXPECT_EQ(events("store_unwritable"), 0u);
}

// An I/O error or storage that turns read-only in the middle of a session: values stay in
// memory, the trouble is said once, and the file takes them all when it can again.
TEST_F(StoreFaultsTest, WriteFaultsAreSaidOnceAndTheValuesKept) {
    struct Case {
        const char* name;
        std::function<void(FaultVfs&, bool)> fault;
        const char* reason;
    } cases[] = {
        {"I/O error", [](FaultVfs& v, bool on) { v.failWritesAfter(on ? 0 : -1); }, "disk I/O error"},
        {"read-only", [](FaultVfs& v, bool on) { v.setReadOnly(on); }, "disk I/O error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace_.stopCapture();
        trace_.startCapture();
        TempDir dir;
        LogCapture log;
        auto store = open(dir);
        store->setInt("kCollectedCoins", 5);
        c.fault(vfs_, true);
        for (int i = 0; i < 20; ++i) store->setInt("kCollectedCoins", 10 + 5 * i);
        store->setString("rulesMetaResponce", "NULL");
        store->pause();
        EXPECT_EQ(store->getInt("kCollectedCoins"), 105);
        EXPECT_EQ(store->pendingWrites(), 2u);
        EXPECT_EQ(inFile(dir, "kCollectedCoins"), "5");
        std::string problem;
        EXPECT_FALSE(store->checkIntegrity(problem));
        EXPECT_NE(problem.find("kept in memory"), std::string::npos) << problem;
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(c.reason), std::string::npos) << log.lines()[0];
        EXPECT_EQ(events("store_unwritable"), 1u);

        c.fault(vfs_, false);
        store->setBool("touchState", true);
        EXPECT_EQ(store->pendingWrites(), 0u);
        EXPECT_TRUE(store->checkIntegrity(problem)) << problem;
        EXPECT_EQ(events("store_writable"), 1u);
        vfs_.reset();
    }
}

// A data folder that is read-only from the launch on: the values it holds are read, the session
// goes on in memory, and it is said once in the log and once in the trace.
TEST_F(StoreFaultsTest, ReadOnlyFolderAtLaunchIsSaidOnceAndTheSessionKeptInMemory) {
    TempDir dir;
    { open(dir)->setInt("kCollectedCoins", 90); }
    vfs_.setReadOnly(true);
    {
        LogCapture log;
        auto store = open(dir);
        EXPECT_FALSE(store->persistent());
        EXPECT_EQ(store->getInt("kCollectedCoins"), 90);
        for (int32_t coins = 95; coins <= 180; coins += 5) store->setInt("kCollectedCoins", coins);
        store->pause();
        EXPECT_EQ(store->getInt("kCollectedCoins"), 180);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("cannot be written"), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find("nothing written during this run will be kept"), std::string::npos);
        ASSERT_EQ(events("store_unwritable"), 1u);
        EXPECT_NE(trace_.capturedOfKind("store_unwritable")[0].find(dir.file(kFile)), std::string::npos);
    }
    vfs_.setReadOnly(false);
    EXPECT_EQ(inFile(dir, "kCollectedCoins"), "90");
}

// Writes go on as the game makes them, in bursts with quiet moments between: the log is folded
// back and cut on the worker, never syncing on the writer's thread, and stays short. A pause
// then syncs, and a power cut right after it loses nothing.
TEST_F(StoreFaultsTest, CheckpointsStayOffTheWritersThreadAndPauseSurvivesAPowerCut) {
    TempDir dir, copies;
    vfs_.keepSyncedCopies(copies.path());
    auto store = open(dir);
    const std::thread::id writer = std::this_thread::get_id();
    const int syncsAtOpen = vfs_.syncsOn(writer);  // making the file and its log
    constexpr int kBurst = 10;
    int32_t n = 0;
    for (int burst = 0; burst < 40; ++burst) {
        for (int i = 0; i < kBurst; ++i, ++n) store->setInt("key" + std::to_string(n % 40), n);
        store->settle();
    }
    EXPECT_EQ(vfs_.syncsOn(writer), syncsAtOpen);
    EXPECT_GT(vfs_.syncs(), 0);
    // The log is cut back once it holds 32 pages; a burst and the header more at most.
    EXPECT_GT(vfs_.largestLog(), 0);
    EXPECT_LE(vfs_.largestLog(), 32 + (32 + kBurst + 1) * kFrameBytes);
    RecordProperty("largest_log_bytes", std::to_string(vfs_.largestLog()));

    store->pause();
    EXPECT_GT(vfs_.syncsOn(writer), syncsAtOpen);

    TempDir afterCut;
    testing::copyFolder(dir.path(), afterCut.path());
    testing::powerCut(afterCut.path(), copies.path());
    store.reset();
    vfs_.reset();
    SqliteStore reopened(afterCut.path());
    ASSERT_TRUE(reopened.persistent());
    EXPECT_TRUE(reopened.backupPath().empty());
    for (int32_t k = n - 40; k < n; ++k) EXPECT_EQ(reopened.getInt("key" + std::to_string(k % 40), -1), k);
}

}  // namespace
}  // namespace engine
