// Every acknowledged write survives SIGKILL, and every write before a pause survives a power
// cut: a child process writes in a loop, pausing now and then, and reports each write and each
// pause that returned; the test kills it at random moments and checks the files after each
// kill, as they are and as a power cut would have left them (only what was synced).

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <functional>
#include <random>

#include "engine/core/Log.h"
#include "engine/store/sqlite/SqliteStore.h"
#include "tests/engine/store/FaultVfs.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace engine {
namespace {

using engine::testing::querySql;
using engine::testing::TempDir;
using Model = std::map<std::string, StoredValue>;

constexpr uint32_t kKeys = 97;
// An acknowledgement with this bit set: the pause after that write returned.
constexpr uint32_t kPaused = 0x80000000u;

// Write number n of the endless sequence: keys repeat, types change, sizes vary (some values
// span several pages), so kills land in inserts, overwrites and checkpoints alike.
std::pair<std::string, StoredValue> nthWrite(uint32_t n) {
    std::string key = "key" + std::to_string(n * 7919u % kKeys);
    switch (n % 3) {
        case 0: return {key, StoredValue((n / 3) % 2 == 1)};
        case 1: return {key, StoredValue(static_cast<int32_t>(n * 2654435761u))};
        default: {
            size_t pad = n % 40 == 2 ? 6000 : n * 31 % 300;
            return {key, StoredValue("value-" + std::to_string(n) + std::string(pad, '.'))};
        }
    }
}

[[noreturn]] void writeUntilKilled(const std::string& dir, const std::string& syncedCopies, uint32_t first,
                                   int ackFd) {
    signal(SIGPIPE, SIG_IGN);
    setLogToStderr(false);
    testing::FaultVfs::install().keepSyncedCopies(syncedCopies);
    SqliteStore::Options options;
    options.vfs = testing::FaultVfs::kName;
    options.quietTime = std::chrono::milliseconds(0);  // the worker folds the log while writes go on
    SqliteStore store(dir, SqliteStore::kDefaultFileName, options);
    if (!store.persistent()) _exit(3);
    for (uint32_t n = first;; ++n) {
        auto [key, value] = nthWrite(n);
        if (auto* b = std::get_if<bool>(&value)) store.setBool(key, *b);
        if (auto* i = std::get_if<int32_t>(&value)) store.setInt(key, *i);
        if (auto* s = std::get_if<std::string>(&value)) store.setString(key, *s);
        // The write has returned: acknowledge it.
        if (::write(ackFd, &n, sizeof n) != sizeof n) _exit(0);
        if (n * 2654435761u % 23 == 0) {
            store.pause();
            uint32_t paused = n | kPaused;
            if (::write(ackFd, &paused, sizeof paused) != sizeof paused) _exit(0);
        }
    }
}

// The differences between the store's contents and `model`, empty when they agree.
std::string compare(KeyValueStore& store, const Model& model) {
    std::string diff;
    for (uint32_t k = 0; k < kKeys; ++k) {
        std::string key = "key" + std::to_string(k);
        auto want = model.find(key);
        std::optional<StoredValue> have = store.read(key);
        std::optional<StoredValue> expected;
        if (want != model.end()) expected = want->second;
        if (have != expected) {
            diff += key + ": " + storedValueJson(have).substr(0, 40) + " instead of " +
                    storedValueJson(expected).substr(0, 40) + "\n";
        }
    }
    return diff;
}

// Under user-mode emulation the writer starts and writes many times slower (its start-up
// alone can outlast a 25 ms window): the kill windows widen so that kills still land among
// its writes.
#if defined(SPARKLE_UNDER_EMULATION)
constexpr int kSlowdown = 10;
#else
constexpr int kSlowdown = 1;
#endif

TEST(SqliteStoreDurability, AcknowledgedWritesSurviveSigkill) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayMicros(0, 25000 * kSlowdown);
    setLogToStderr(false);

    TempDir dir;
    TempDir copies;     // the files as their last sync left them
    Model model;        // the store's contents after every write before `next`
    uint32_t next = 0;  // the first write of the coming round
    uint64_t acknowledgedTotal = 0;
    uint64_t pausesTotal = 0;
    constexpr int kRounds = 80;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The files as this test left them are where the child starts: all of it synced.
        std::filesystem::remove_all(copies.path());
        testing::copyFolder(dir.path(), copies.path());
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            writeUntilKilled(dir.path(), copies.path(), next, fds[1]);
        }
        close(fds[1]);

        // Collect acknowledgements until the random moment, kill, then take what was sent before.
        std::optional<uint32_t> lastAck;
        uint32_t durable = next;  // every write before this one was followed by a pause
        auto readAcks = [&](int timeoutMs) {
            pollfd pfd{fds[0], POLLIN, 0};
            if (poll(&pfd, 1, timeoutMs) <= 0) return false;
            uint32_t acks[1024];
            ssize_t n = ::read(fds[0], acks, sizeof acks);
            if (n <= 0) return false;
            // Writes of 4 bytes to a pipe are atomic, so reads never split an acknowledgement.
            for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(uint32_t)); ++i) {
                if (acks[i] & kPaused) {
                    durable = (acks[i] & ~kPaused) + 1;
                    ++pausesTotal;
                } else {
                    lastAck = acks[i];
                    ++acknowledgedTotal;
                }
            }
            return true;
        };
        auto readUntil = [&](std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done) {
            while (std::chrono::steady_clock::now() < deadline && !done()) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                readAcks(static_cast<int>(left.count()));
            }
        };
        // Every other round the kill comes a random moment after a pause has returned (the
        // phone ending an app in the background while it still finishes what it was doing).
        if (round % 2 == 1) {
            const uint64_t pausesBefore = pausesTotal;
            readUntil(std::chrono::steady_clock::now() + std::chrono::seconds(2 * kSlowdown),
                      [&] { return pausesTotal > pausesBefore; });
        }
        readUntil(std::chrono::steady_clock::now() + std::chrono::microseconds(delayMicros(rng)), [] { return false; });
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        while (readAcks(1000)) {
        }
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended by itself with status " << WEXITSTATUS(status);

        // Every acknowledged write is in; at most the one write after the last acknowledgement
        // may also have completed (killed after returning, before its acknowledgement).
        uint32_t end = lastAck ? *lastAck + 1 : next;

        // A power cut instead: the file is sound and holds the writes up to some point at or
        // after the last pause, nothing torn between.
        {
            TempDir cut;
            testing::copyFolder(dir.path(), cut.path());
            testing::powerCut(cut.path(), copies.path());
            LogCapture log;
            SqliteStore store(cut.path());
            ASSERT_TRUE(store.persistent());
            ASSERT_TRUE(store.backupPath().empty()) << "the file was damaged: " << store.backupPath();
            Model state = model;
            bool matched = false;
            for (uint32_t n = next; n <= end + 1 && !matched; ++n) {
                if (n >= durable) matched = compare(store, state).empty();
                state.insert_or_assign(nthWrite(n).first, nthWrite(n).second);
            }
            ASSERT_TRUE(matched) << "after a power cut the store holds none of the states from write " << durable
                                 << " (the last pause) to " << end + 1;
        }

        ASSERT_EQ(querySql(dir.file(SqliteStore::kDefaultFileName), "PRAGMA integrity_check"), "ok");
        Model acknowledged = model;
        for (uint32_t n = next; n < end; ++n) acknowledged.insert_or_assign(nthWrite(n).first, nthWrite(n).second);
        Model oneMore = acknowledged;
        oneMore.insert_or_assign(nthWrite(end).first, nthWrite(end).second);

        LogCapture log;
        SqliteStore store(dir.path());
        ASSERT_TRUE(store.persistent());
        ASSERT_TRUE(store.backupPath().empty());
        EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
        std::string diff = compare(store, acknowledged);
        if (diff.empty()) {
            model = std::move(acknowledged);
            next = end;
        } else if (compare(store, oneMore).empty()) {
            model = std::move(oneMore);
            next = end + 1;
        } else {
            FAIL() << "after acknowledging writes up to " << (lastAck ? std::to_string(*lastAck) : "none")
                   << ", the store differs:\n" << diff;
        }
    }
    // The kills must have landed among writes, not only before the first one.
    EXPECT_GT(acknowledgedTotal, 1000u);
    EXPECT_GE(pausesTotal, static_cast<uint64_t>(kRounds / 4));
    RecordProperty("acknowledged_writes", std::to_string(acknowledgedTotal));
    RecordProperty("pauses", std::to_string(pausesTotal));
}

}  // namespace
}  // namespace engine
