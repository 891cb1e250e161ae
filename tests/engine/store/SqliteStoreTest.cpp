// The SQLite store's file: reopening, and every way the file can be bad or out of reach.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <random>

#include "engine/core/Log.h"
#include "engine/store/sqlite/SqliteStore.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using engine::testing::querySql;
using engine::testing::readFile;
using engine::testing::runInChild;
using engine::testing::TempDir;
using engine::testing::writeFile;

// Each test gets its own directory through dir_, so no store file is shared between tests. Logging
// to stderr is switched off while a test runs, because many of them make the store complain on
// purpose; those tests look at the messages through LogCapture instead.
class SqliteStoreTest : public ::testing::Test {
protected:
    void SetUp() override { setLogToStderr(false); }
    void TearDown() override { setLogToStderr(true); }

    std::string storePath() const { return dir_.file(SqliteStore::kDefaultFileName); }

    // Files beside the store whose names mark them as moved-aside bad files.
    std::vector<std::string> backups() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            std::string name = entry.path().filename().string();
            // SQLite keeps -wal and -shm companions beside a database. Leaving them out makes one
            // moved-aside store count as one entry.
            if (name.find(".bad-") != std::string::npos && name.find("-wal") == std::string::npos &&
                name.find("-shm") == std::string::npos) {
                out.push_back(entry.path().string());
            }
        }
        return out;
    }

    TempDir dir_;
};

TEST_F(SqliteStoreTest, ReopeningKeepsEveryValueAndItsType) {
    {
        // This store is destroyed at the end of the block, so the reads further down come from the
        // file and not from the memory of the object that wrote them.
        SqliteStore store(dir_.path());
        ASSERT_TRUE(store.persistent());
        EXPECT_EQ(store.path(), storePath());
        store.setInt("kCollectedCoins", 35);
        store.setBool("soundState", false);
        // The text "NULL" has to come back as a string, not as a missing value.
        store.setString("rulesMetaResponce", "NULL");
        store.setString("typeChange", "was a string");
        store.setInt("typeChange", 1);  // the last type written is the one kept
        store.setInt("kCollectedCoins", 40);
    }
    SqliteStore store(dir_.path());
    ASSERT_TRUE(store.persistent());
    EXPECT_EQ(store.read("kCollectedCoins"), StoredValue(int32_t{40}));
    EXPECT_EQ(store.read("soundState"), StoredValue(false));
    EXPECT_EQ(store.read("rulesMetaResponce"), StoredValue(std::string("NULL")));
    EXPECT_EQ(store.read("typeChange"), StoredValue(int32_t{1}));
    EXPECT_FALSE(store.read("neverWritten"));
    EXPECT_TRUE(backups().empty());
}

TEST_F(SqliteStoreTest, FileIsAWriteAheadLogDatabaseInAMadeDirectory) {
    // None of the three levels exists yet, so opening the store has to create the whole chain.
    std::string nested = dir_.file("a/b/data");
    {
        SqliteStore store(nested, "game.sqlite");
        ASSERT_TRUE(store.persistent());
        store.setInt("x", 1);
        // Visible to another connection at once: the write was committed when set returned.
        EXPECT_EQ(querySql(nested + "/game.sqlite", "SELECT value FROM kv WHERE key = 'x'"), "1");
    }
    // SQLite records write-ahead logging in the database file itself, so a new connection still
    // reports it after the store has closed.
    EXPECT_EQ(querySql(nested + "/game.sqlite", "PRAGMA journal_mode"), "wal");
}

TEST_F(SqliteStoreTest, KeysAndValuesNeverBecomeSql) {
    // Pasted into a statement, the quote and bracket would end the insert early and the rest would
    // drop the table. The text serves as both key and value, and the row "after" shows that the
    // table still takes writes.
    const std::string hostile = "x'); DROP TABLE kv; --";
    {
        SqliteStore store(dir_.path());
        store.setString(hostile, hostile);
        store.setInt("after", 3);
    }
    SqliteStore store(dir_.path());
    EXPECT_EQ(store.getString(hostile), hostile);
    EXPECT_EQ(store.getInt("after"), 3);
}

// Builds a store of "key1000", "key1001", ..., closed cleanly (its log folded into the file).
void fillStore(const std::string& dir, int keys, size_t valueSize) {
    SqliteStore store(dir);
    for (int i = 0; i < keys; ++i) {
        // Numbering from 1000 keeps every key the same length for up to 9000 keys. The fill letter
        // cycles through the alphabet: i = 27 gives key1027 filled with 'b'.
        store.setString("key" + std::to_string(1000 + i), std::string(valueSize, static_cast<char>('a' + i % 26)));
    }
}

// Every case puts a different bad file under the store's default name in a directory of its own,
// then expects the same outcome: a working store, a byte-for-byte backup and a single log line.
TEST_F(SqliteStoreTest, BadFileIsMovedAsideAndAFreshStoreStarts) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* reason;  // part of the logged reason
    };
    const Case cases[] = {
        {"garbage bytes",
         [](const std::string& path) {
             // The fixed seed yields the same bytes on every run, so a failure can be repeated.
             std::mt19937 rng(7);
             std::string bytes(8192, '\0');
             for (char& c : bytes) c = static_cast<char>(rng());
             writeFile(path, bytes);
         },
         "not a database"},
        {"a text file", [](const std::string& path) { writeFile(path, "coins=35\nsound=on\n"); },
         "not a database"},
        {"a database header followed by garbage",
         [](const std::string& path) {
             std::string bytes(4096 * 3, '\x5a');
             // The explicit length of 16 takes in the zero byte that ends SQLite's header text.
             // Built from the literal alone, the string would stop at 15 characters.
             std::string magic("SQLite format 3\0", 16);
             bytes.replace(0, magic.size(), magic);
             writeFile(path, bytes);
         },
         ""},
        {"a store cut to half its pages",
         [](const std::string& path) {
             // 400 values of 200 bytes make about 80,000 bytes, which spreads the rows over many
             // pages, so halving the file loses whole pages.
             fillStore(fs::path(path).parent_path().string(), 400, 200);
             fs::resize_file(path, fs::file_size(path) / 2);
         },
         "malformed"},
        // The game's size: all rows on one page; the cut leaves rows that read back wrong.
        {"a store cut inside its data page",
         [](const std::string& path) {
             fillStore(fs::path(path).parent_path().string(), 40, 10);
             // SQLite fills a page's content from its end backwards, so cutting 300 bytes off the
             // tail removes stored content rather than free space.
             fs::resize_file(path, fs::file_size(path) - 300);
         },
         "damaged database"},
        {"another program's database",
         [](const std::string& path) {
             // A valid SQLite file, created by querySql itself, but without a kv table. It must be
             // refused for its contents, not for damage.
             EXPECT_EQ(querySql(path, "CREATE TABLE users (name TEXT); INSERT INTO users VALUES ('ann')"), "");
         },
         "not a store database"},
        {"a kv table of another shape",
         [](const std::string& path) {
             // The table name matches, but it has two columns, k and v, where the store's own
             // table has three.
             EXPECT_EQ(querySql(path, "CREATE TABLE kv (k TEXT, v TEXT); INSERT INTO kv VALUES ('a', 'b')"), "");
         },
         "not a store database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file(SqliteStore::kDefaultFileName);
        c.make(path);
        // Taken before the store opens, since opening moves the file away from this path.
        std::string original = readFile(path);

        LogCapture log;
        {
            SqliteStore store(dir.path());
            EXPECT_TRUE(store.persistent());
            ASSERT_FALSE(store.backupPath().empty());
            // Searching backwards from position 0 can only match at the start, which makes this a
            // "begins with" test: the backup lies beside the store and adds ".bad-" to its name.
            EXPECT_EQ(store.backupPath().rfind(path + ".bad-", 0), 0u) << store.backupPath();
            // The bad file is kept untouched beside the new one.
            EXPECT_TRUE(readFile(store.backupPath()) == original);
            store.setInt("kCollectedCoins", 5);
        }
        ASSERT_EQ(log.lines().size(), 1u);
        const std::string& line = log.lines()[0];
        EXPECT_NE(line.find(path), std::string::npos) << line;
        EXPECT_NE(line.find("moved it to"), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;

        // The fresh store is a sound store: it reopens without complaint and keeps writes, and
        // nothing half-read from the bad file came into it.
        LogCapture reopenLog;
        SqliteStore again(dir.path());
        EXPECT_TRUE(again.backupPath().empty());
        EXPECT_EQ(again.getInt("kCollectedCoins"), 5);
        // key1000 is the first row in both of the cut stores and key1039 the last row of the
        // 40-row one, so either would show up if rows had been salvaged into the new file.
        EXPECT_FALSE(again.read("key1000"));
        EXPECT_FALSE(again.read("key1039"));
        EXPECT_TRUE(reopenLog.lines().empty());
    }
}

TEST_F(SqliteStoreTest, RowsWhoseValueDoesNotFitTheirTypeAreSkipped) {
    { SqliteStore(dir_.path()).setInt("good", 7); }
    // Columns are key, type and value. Each row breaks a different rule: text under an integer
    // type, 5 for a bool, 4294967296 (2 to the power 32) for a 32-bit integer, and a type number
    // the store does not know.
    EXPECT_EQ(querySql(storePath(), "INSERT INTO kv VALUES ('asInt', 1, 'text'), ('asBool', 0, 5), "
                                    "('huge', 1, 4294967296), ('unknown', 9, 1)"),
              "");
    LogCapture log;
    SqliteStore store(dir_.path());
    EXPECT_TRUE(store.persistent());
    // Unfit rows cost only themselves: the file is not treated as bad, and the sound row beside
    // them is still read.
    EXPECT_TRUE(store.backupPath().empty());
    EXPECT_EQ(store.getInt("good"), 7);
    for (const char* key : {"asInt", "asBool", "huge", "unknown"}) {
        EXPECT_FALSE(store.read(key)) << key;
        EXPECT_TRUE(log.contains(std::string("skipped \"") + key)) << key;
    }
}

TEST_F(SqliteStoreTest, LockedFileKeepsThisRunInMemory) {
    { SqliteStore(dir_.path()).setInt("kCollectedCoins", 15); }
    // Another process takes the file for itself and holds it until the pipe is closed.
    int ready[2], release[2];
    // The ready pipe carries one byte from the child saying whether it got the lock. The release
    // pipe never carries data; closing it is the signal to let go.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(ready[0]);
        // The child must drop its own copy of this write end, or its read below would never see
        // the end of the pipe.
        close(release[1]);
        sqlite3* db = nullptr;
        sqlite3_open(storePath().c_str(), &db);
        // In write-ahead mode BEGIN EXCLUSIVE alone still lets other connections read. The
        // exclusive locking mode, set first, is what shuts them out altogether.
        int rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        char byte = rc == SQLITE_OK ? 1 : 0;
        if (::write(ready[1], &byte, 1) != 1) _exit(1);
        ssize_t n = ::read(release[0], &byte, 1);  // returns when the parent closes its end
        sqlite3_close(db);
        // _exit leaves without running destructors, so the child does not delete the directory
        // that the parent is still using.
        _exit(n == 0 ? 0 : 1);
    }
    // With the parent's copy closed, the read below returns 0 if the child dies before reporting,
    // instead of waiting forever.
    close(ready[1]);
    close(release[0]);
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 1);
    {
        LogCapture log;
        SqliteStore store(dir_.path());
        EXPECT_FALSE(store.persistent());
        EXPECT_TRUE(store.backupPath().empty());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(storePath()), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find("is locked by another program"), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find("nothing written during this run will be kept"), std::string::npos);
        // A file someone else holds cannot be read safely either.
        EXPECT_EQ(store.getInt("kCollectedCoins"), 0);
        store.setInt("kCollectedCoins", 20);  // the game goes on with the value in memory
        EXPECT_EQ(store.getInt("kCollectedCoins"), 20);
    }
    // This has to come before waitpid: the child stays in its read until the last write end is
    // closed, and each process would wait for the other. Waiting for its exit then makes sure the
    // lock is gone before the file is reopened.
    close(release[1]);
    close(ready[0]);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The file was left alone and still holds what it held.
    SqliteStore store(dir_.path());
    EXPECT_TRUE(store.persistent());
    // 15 and not 20: the value set while the file was locked lived only in that store's memory.
    EXPECT_EQ(store.getInt("kCollectedCoins"), 15);
    EXPECT_TRUE(backups().empty());
}

// The checks of an unwritable case, run where file permissions apply (see runInChild).
std::string expectMemoryOnly(const std::string& dir, const std::string& mentioned, int32_t coinsRead) {
    LogCapture log;
    SqliteStore store(dir);
    // Problems are gathered as text because a failed EXPECT inside a forked child would not reach
    // the parent's test result. An empty text means that every check held.
    std::string errors;
    if (store.persistent()) errors += "store claims to be persistent; ";
    if (store.getInt("kCollectedCoins") != coinsRead) {
        errors += "read " + std::to_string(store.getInt("kCollectedCoins")) + " coins; ";
    }
    store.setInt("kCollectedCoins", 99);
    if (store.getInt("kCollectedCoins") != 99) errors += "a write was not seen in memory; ";
    // Counted after the write as well, so a store in memory must report its state once and not
    // again for each set.
    if (log.lines().size() != 1) errors += std::to_string(log.lines().size()) + " log lines; ";
    for (const std::string& line : log.lines()) {
        if (line.find(mentioned) == std::string::npos) errors += "log does not name " + mentioned + ": " + line;
    }
    return errors;
}

TEST_F(SqliteStoreTest, UnwritablePlacesKeepThisRunInMemory) {
    // A store with a value in it, in a directory that only its owner (root) may write.
    TempDir withFile;
    { SqliteStore(withFile.path()).setInt("kCollectedCoins", 45); }
    std::string original = readFile(withFile.file(SqliteStore::kDefaultFileName));
    // The modes are taken away only after the store has been written and closed. With the
    // directory at 0555, an unprivileged process can create no log or backup file beside the store
    // either.
    fs::permissions(withFile.file(SqliteStore::kDefaultFileName), fs::perms(0444));
    fs::permissions(withFile.path(), fs::perms(0555));

    TempDir empty;
    fs::permissions(empty.path(), fs::perms(0555));

    // A writable directory with a store file that may not be written.
    TempDir readOnlyFile;
    // TempDir leaves its directory at 0755, which would stop the unprivileged child from creating
    // files here. Opening it to all leaves the file's own mode as the only obstacle.
    fs::permissions(readOnlyFile.path(), fs::perms(0777));
    { SqliteStore(readOnlyFile.path()).setInt("kCollectedCoins", 60); }
    fs::permissions(readOnlyFile.file(SqliteStore::kDefaultFileName), fs::perms(0444));

    struct Case {
        const char* name;
        std::string dir;
        std::string mentioned;
        int32_t coinsRead;
    } cases[] = {
        {"read-only directory and file, values are still read", withFile.path(),
         withFile.file(SqliteStore::kDefaultFileName), 45},
        {"read-only directory without a store", empty.path(), empty.file(SqliteStore::kDefaultFileName), 0},
        {"read-only file in a writable directory", readOnlyFile.path(),
         readOnlyFile.file(SqliteStore::kDefaultFileName), 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Root is not held back by file modes, so the checks run in a child that gives up root
        // first.
        std::string result = runInChild([&] { return expectMemoryOnly(c.dir, c.mentioned, c.coinsRead); },
                                        /*unprivileged=*/true);
        // GTEST_SKIP returns from the test body, so the remaining cases and the file checks after
        // the loop are skipped too.
        if (result.rfind("skip:", 0) == 0) GTEST_SKIP() << result;
        EXPECT_EQ(result, "");
    }
    EXPECT_EQ(readFile(withFile.file(SqliteStore::kDefaultFileName)), original);
    EXPECT_FALSE(fs::exists(empty.file(SqliteStore::kDefaultFileName)));
}

TEST_F(SqliteStoreTest, IntegrityCheckFindsWhatTheFileNoLongerHolds) {
    struct Case {
        const char* name;
        const char* sql;  // run on the file behind the open store's back
        const char* problem;
    };
    const Case cases[] = {
        {"untouched", nullptr, nullptr},
        {"a value changed", "UPDATE kv SET value = 5 WHERE key = 'kCollectedCoins'",
         "holds \"kCollectedCoins\" as 5, this run as 40"},
        {"a row gone", "DELETE FROM kv WHERE key = 'isOnMain'",
         "lacks \"isOnMain\", which this run holds as true"},
        {"a row more", "INSERT INTO kv VALUES ('stray', 1, 3)",
         "holds \"stray\", which this run does not know"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The store stays open while querySql changes the file through a second connection, so its
        // memory and the file really do differ when the check runs.
        SqliteStore store(dir.path());
        store.setInt("kCollectedCoins", 35);
        // Written twice so that the check has to compare against the latest value, 40, and not the
        // first.
        store.setInt("kCollectedCoins", 40);
        store.setBool("isOnMain", true);
        store.setString("rulesMetaResponce", "NULL");
        if (c.sql) {
            ASSERT_EQ(querySql(dir.file(SqliteStore::kDefaultFileName), c.sql), "");
        }
        std::string problem;
        // A case without a problem text expects true; the others expect false and a message naming
        // the key and what differs.
        EXPECT_EQ(store.checkIntegrity(problem), c.problem == nullptr);
        if (c.problem) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
    // A store that is not writing its file will not keep this run.
    writeFile(dir_.file("plain"), "x");
    // "plain" is a regular file, so no directory can be made below it and the store falls back to
    // memory.
    SqliteStore memoryOnly(dir_.file("plain/data"));
    memoryOnly.setInt("kCollectedCoins", 5);
    std::string problem;
    EXPECT_FALSE(memoryOnly.checkIntegrity(problem));
    EXPECT_NE(problem.find("kept in memory only"), std::string::npos) << problem;
}

TEST_F(SqliteStoreTest, DirectoryThatCannotBeMadeKeepsThisRunInMemory) {
    // A regular file where a directory should be: fails even for root.
    writeFile(dir_.file("plain"), "x");
    // No child is needed, as this failure does not depend on permissions. The log has to name the
    // directory, and the coins read as 0 because there was nothing to load.
    EXPECT_EQ(expectMemoryOnly(dir_.file("plain/data"), dir_.file("plain/data"), 0), "");
}

}  // namespace
}  // namespace engine
