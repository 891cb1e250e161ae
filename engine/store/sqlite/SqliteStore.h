#pragma once
// The persistent key-value store on SQLite: one database file in the writable directory,
// written through at once (one transaction per set), read from a copy kept in memory.
//
// Writes do not wait for the storage device. Each one goes into the write-ahead log with a
// plain write(), so it survives the process being killed; folding the log back into the file,
// and the syncs that make it safe from a power cut, happen on a worker thread of the store's
// own, once the log holds `checkpointFrames` pages and the game has been quiet a moment; the
// log then starts again from its beginning and its file is cut back to 128 KB. (A write waits
// only when it comes while the worker restarts the log: one small sync.) `pause` does all of
// it at once on the calling thread and cuts the log to nothing: after it returns a power cut
// loses nothing.
//
// A write the file does not take (a full disk, storage gone read-only, an I/O error) is kept in
// memory and stays pending: the pending values are written again, in one transaction, with the
// next write, at `pause` and at close. A full disk first folds the log back (freeing its space)
// and retries once. The first failure is logged and traced ("store_unwritable") once; the save
// that succeeds again is logged and traced ("store_writable").
//
// Opening never fails the game. A file that cannot be read as a store (garbage, truncated or
// otherwise damaged, not a database, a database of something else) is moved aside whole,
// beside itself, as "<file>.bad-<UTC time>", and a fresh file is started. When the file cannot
// be written (read-only, directory not writable), the values it holds are read and used, and
// this run's writes are kept in memory only; a file locked by another program is not read
// either (it could be read mid-write), so that run starts from the defaults. Each of these is
// logged with the path and the reason.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/KeyValueStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteStore : public KeyValueStore {
public:
    static constexpr const char* kDefaultFileName = "store.sqlite";

    struct Options {
        // The SQLite file layer to open the file through; empty: the system's (tests put a
        // fault-injecting one here).
        std::string vfs;
        // The log is folded back once it holds this many pages (of 4 KB each, one per write).
        int checkpointFrames = 32;
        // ... and only after no write came for this long, so that the moment the worker must
        // hold writes back (it restarts the log) falls between the game's bursts of writes.
        std::chrono::milliseconds quietTime{2};
        // A log this long is folded back without waiting for a quiet moment (only a loop that
        // writes without pause gets there; it is as often as SQLite's own default would).
        int forceFrames = 1000;
    };

    // Opens or creates `directory`/`fileName` (creating the directory when missing).
    explicit SqliteStore(std::string directory, std::string fileName = kDefaultFileName);
    SqliteStore(std::string directory, std::string fileName, Options options);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // The stored value, or nothing when the key was never written.
    std::optional<StoredValue> read(std::string_view key) override;

    // The file passes SQLite's integrity check and holds exactly the values of the copy in
    // memory (so nothing written during the run was lost); a store that is not writing its
    // file fails, since this run's values will not be kept.
    bool checkIntegrity(std::string& problem) override;

    // The database file's path.
    const std::string& path() const { return path_; }
    // True when writes reach the file; false when this run keeps its values in memory only.
    bool persistent() const { return db_ != nullptr; }
    // Where an unreadable file was moved when the store was opened; empty when none was.
    const std::string& backupPath() const { return backupPath_; }
    // How many values are held in memory only, waiting to be written again.
    size_t pendingWrites() const { return pending_.size(); }
    // How many writes had to wait for the worker (benchmarks).
    long long writesHeldBack() const { return writesHeldBack_; }

    // Writes the pending values, folds the log into the file, cuts the log back and syncs the
    // file and its directory: a kill or a power cut from now on loses nothing written so far.
    void pause() override;

    // Waits until the worker has nothing left to do (tests and benchmarks).
    void settle();

protected:
    void write(std::string_view key, const StoredValue& value) override;
    void traceAttached() override;

private:
    class Checkpointer;

    using Row = std::pair<std::string, StoredValue>;
    struct Failure {
        int code = 0;  // SQLite result code; 0 when the open succeeded
        std::string reason;
    };

    void open();
    Failure openDatabase();
    Failure loadRows(sqlite3* db, std::vector<Row>& rows);
    std::vector<Row> readSoundFile(bool mayIgnoreLocks);
    bool moveAside(std::string& reason);
    int storeRow(std::string_view key, const StoredValue& value);
    int storePending();
    bool savePending();
    bool foldLog();
    void cantSave(int code);
    void saved(size_t count);
    void startCheckpointer();
    void closeDatabase();

    std::string directory_;
    std::string path_;
    std::string backupPath_;
    Options options_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    std::map<std::string, StoredValue, std::less<>> values_;
    // Keys whose value in `values_` the file does not hold yet.
    std::set<std::string, std::less<>> pending_;
    // Why the file was not written when the store opened (traced once a trace is given).
    std::string openProblem_;
    bool failing_ = false;  // saves fail; said once, until one succeeds
    bool directorySynced_ = false;
    long long writesHeldBack_ = 0;
    // Held around every statement of this thread's connection, so the worker can restart the
    // log while no write is under way.
    std::mutex writeMutex_;
    std::unique_ptr<Checkpointer> checkpointer_;
};

}  // namespace engine
