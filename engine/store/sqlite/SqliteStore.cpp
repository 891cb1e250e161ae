#include "engine/store/sqlite/SqliteStore.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/core/Log.h"

namespace engine {
namespace {

// The "type" column says which alternative the "value" column holds.
enum : int { kTypeBool = 0, kTypeInt = 1, kTypeString = 2 };

// How long a statement waits for a lock held by another connection before giving up.
constexpr int kBusyTimeoutMs = 500;

// The SQL is fixed text: keys and values only ever travel as bound parameters.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS kv ("
    "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL) WITHOUT ROWID";
constexpr const char* kSelectAll = "SELECT key, type, value FROM kv";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO kv (key, type, value) VALUES (?1, ?2, ?3)";

// Durability. WAL with synchronous=NORMAL: a commit appends its frames to the -wal file with
// write() and returns without fsync. Once write() has returned, the bytes belong to the
// kernel's page cache, so a process killed at any moment afterwards (SIGKILL included) loses
// nothing, and a kill in the middle of a commit leaves a torn frame that the next open
// discards, i.e. that one unacknowledged write is rolled back. That is all a game process
// needs, at the cost of a write() per set. Power loss or a kernel crash is another matter:
// with NORMAL the database always stays consistent (the log is synced before every
// checkpoint, and frames carry checksums), but commits since the last checkpoint or pause
// that the kernel had not yet written back to storage may be rolled back. We accept that in
// the foreground rather than paying an fsync (milliseconds on phone flash) for every coin:
// the worker's checkpoints bound it to the last few dozen writes, and `pause`, which the app
// calls when it goes to the background (where phones end processes), closes the gap. FULL
// would sync every commit, OFF would risk a corrupt file on power loss.
constexpr const char* kJournalMode = "PRAGMA journal_mode=WAL";
constexpr const char* kSynchronous = "PRAGMA synchronous=NORMAL";
// When the log restarts from its beginning, its first commit cuts the file to this size (32
// pages), so it never stays at its largest.
constexpr const char* kJournalSizeLimit = "PRAGMA journal_size_limit=131072";

bool isBadFile(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

bool isLocked(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The last error of `db` in words, with the operating system's reason when there is one.
std::string describe(sqlite3* db, int code) {
    std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    int sysErr = db ? sqlite3_system_errno(db) : 0;
    if (sysErr != 0) {
        reason += " (";
        reason += std::strerror(sysErr);
        reason += ")";
    }
    return reason;
}

// Runs `sql` and keeps the first column of its first row in `out`.
int queryText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        out = text ? reinterpret_cast<const char*>(text) : "";
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        out.clear();
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc;
}

// How many objects the schema holds, and how many of them are the table "kv". This is also
// the first read of the file, where a file that is no database shows.
int countSchema(sqlite3* db, int& objects, int& kvTables) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(
        db, "SELECT count(*), count(CASE WHEN type = 'table' AND name = 'kv' THEN 1 END) FROM sqlite_schema",
        -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        objects = sqlite3_column_int(stmt, 0);
        kvTables = sqlite3_column_int(stmt, 1);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc;
}

std::string columnBytes(sqlite3_stmt* stmt, int column) {
    const void* data = sqlite3_column_blob(stmt, column);
    int size = sqlite3_column_bytes(stmt, column);
    if (!data || size <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A row as it was written, or nothing when its value does not fit its type tag.
std::optional<StoredValue> decodeValue(sqlite3_stmt* stmt) {
    if (sqlite3_column_type(stmt, 1) != SQLITE_INTEGER) return std::nullopt;
    int valueType = sqlite3_column_type(stmt, 2);
    switch (sqlite3_column_int64(stmt, 1)) {
        case kTypeBool: {
            if (valueType != SQLITE_INTEGER) return std::nullopt;
            sqlite3_int64 v = sqlite3_column_int64(stmt, 2);
            if (v != 0 && v != 1) return std::nullopt;
            return StoredValue(std::in_place_type<bool>, v == 1);
        }
        case kTypeInt: {
            if (valueType != SQLITE_INTEGER) return std::nullopt;
            sqlite3_int64 v = sqlite3_column_int64(stmt, 2);
            if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
            return StoredValue(std::in_place_type<int32_t>, static_cast<int32_t>(v));
        }
        case kTypeString:
            if (valueType != SQLITE_TEXT && valueType != SQLITE_BLOB) return std::nullopt;
            return StoredValue(std::in_place_type<std::string>, columnBytes(stmt, 2));
        default:
            return std::nullopt;
    }
}

// A file name as an SQLite URI path ("?", "#" and "%" escaped).
std::string uriPath(const std::string& path) {
    std::string out = "file:";
    for (char c : path) {
        if (c == '?' || c == '#' || c == '%') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// sqlite3_bind_text reads a null pointer as SQL NULL; an empty view must bind as "".
const char* textPointer(std::string_view text) { return text.data() ? text.data() : ""; }

const char* vfsName(const std::string& vfs) { return vfs.empty() ? nullptr : vfs.c_str(); }

int primary(int code) { return code & 0xff; }

// The first commit after the log was cut back writes the log's header and syncs it. Making that
// commit here (it rewrites the header field user_version with the value it has, which changes
// no data) puts the sync on this connection's thread rather than on the next writer's.
int writeLogHeader(sqlite3* db) {
    std::string version;
    int rc = queryText(db, "PRAGMA user_version", version);
    if (rc != SQLITE_OK) return rc;
    long long value = std::strtoll(version.c_str(), nullptr, 10);
    std::string sql = "PRAGMA user_version=" + std::to_string(value);
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// Folds the whole log into the file and cuts it back to nothing; the syncs are those of `db`'s
// synchronous setting (NORMAL: the log before, the file after).
int truncateLog(sqlite3* db) {
    return sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

}  // namespace

// The worker that folds the log back. It has its own connections; the game's thread tells it
// how long the log is after each commit (the connection's WAL hook, which also turns off
// SQLite's own checkpoint on the committing thread).
//
// A round: wait until the log is long enough and the writer has been quiet for a moment; fold
// the log back passively (the syncs and the copying happen here while writes go on); then,
// holding writes back, restart the log from its beginning and commit its new header (one small
// sync), when no write came in the meantime. When one did, the next commit asks for another
// round; past `forceFrames` the round restarts the log even so, folding the newest pages with
// writes held.
class SqliteStore::Checkpointer {
public:
    Checkpointer(const Options& options, std::mutex& writeMutex)
        : checkpointFrames_(options.checkpointFrames),
          forceFrames_(options.forceFrames),
          quietTime_(options.quietTime),
          writeMutex_(writeMutex) {}

    ~Checkpointer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        sqlite3_close_v2(holder_);
        sqlite3_close_v2(db_);
    }

    // Opens the worker's connections to `path` and starts the thread; false with the reason
    // when they cannot be had.
    bool start(const std::string& path, const std::string& vfs, std::string& reason) {
        int rc = SQLITE_OK;
        std::string mode;
        for (sqlite3** db : {&db_, &holder_}) {
            if (rc == SQLITE_OK) rc = sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, vfsName(vfs));
            if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(*db, kBusyTimeoutMs);
            if (rc == SQLITE_OK) rc = sqlite3_wal_autocheckpoint(*db, 0);
        }
        if (rc == SQLITE_OK) rc = sqlite3_exec(db_, kSynchronous, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db_, kJournalSizeLimit, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = queryText(db_, "PRAGMA journal_mode", mode);
        // This connection's own commits (the log's header) count in the log's length too.
        if (rc == SQLITE_OK) {
            sqlite3_wal_hook(
                db_,
                [](void* self, sqlite3*, const char*, int frames) {
                    static_cast<Checkpointer*>(self)->frames_.store(frames, std::memory_order_relaxed);
                    return SQLITE_OK;
                },
                this);
        }
        if (rc != SQLITE_OK || mode != "wal") {
            reason = rc != SQLITE_OK ? describe(db_ ? db_ : holder_, rc) : "the file is not in write-ahead log mode";
            return false;
        }
        thread_ = std::thread([this] { run(); });
        return true;
    }

    // On the writer's thread, after each commit: the log holds `frames` pages.
    void committed(int frames) {
        frames_.store(frames, std::memory_order_relaxed);
        commits_.fetch_add(1, std::memory_order_relaxed);
        if (frames >= checkpointFrames_ && !requested_.load(std::memory_order_relaxed)) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requested_.store(true, std::memory_order_relaxed);
            }
            wake_.notify_all();
        }
    }

    // The log was cut back by someone else (the writer's thread, holding `roundMutex`).
    void logCut() { frames_.store(0, std::memory_order_relaxed); }
    // Pages in the log after the last commit or cut.
    int frames() const { return frames_.load(std::memory_order_relaxed); }

    // Held for a whole round; whoever else folds the log back holds it too.
    std::mutex& roundMutex() { return roundMutex_; }

    void settle() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [&] { return stop_ || (!requested_.load(std::memory_order_relaxed) && !busy_); });
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return stop_ || requested_.load(std::memory_order_relaxed); });
            if (stop_) break;
            bool force = false;
            while (!stop_) {
                force = frames_.load(std::memory_order_relaxed) >= forceFrames_;
                if (force || quietTime_.count() <= 0) break;
                long long before = commits_.load(std::memory_order_relaxed);
                wake_.wait_for(lock, quietTime_, [&] { return stop_; });
                if (commits_.load(std::memory_order_relaxed) == before) break;
            }
            if (stop_) break;
            requested_.store(false, std::memory_order_relaxed);
            // Asked for before the last round cut the log back.
            if (!force && frames_.load(std::memory_order_relaxed) < checkpointFrames_) continue;
            busy_ = true;
            lock.unlock();
            round(force);
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
        busy_ = false;
        idle_.notify_all();
    }

    void round(bool force) {
        std::lock_guard<std::mutex> round(roundMutex_);
        // The second connection reads while the log is folded back: a log that is still being
        // read cannot be restarted in place, which the next write would otherwise do (and sync
        // its header on the game's thread) the moment the fold catches up.
        bool holding = sqlite3_exec(holder_, "BEGIN; SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) ==
                       SQLITE_OK;
        int logFrames = 0, folded = 0;
        int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &folded);
        std::lock_guard<std::mutex> writes(writeMutex_);
        if (holding || !sqlite3_get_autocommit(holder_)) sqlite3_exec(holder_, "COMMIT", nullptr, nullptr, nullptr);
        // A failure (a disk too full for the file to grow) leaves the log as it was; the next
        // commit asks again.
        if (rc != SQLITE_OK) return;
        bool caughtUp = folded == logFrames && frames_.load(std::memory_order_relaxed) == logFrames;
        if (!caughtUp && !force) return;
        // The log restarts from its beginning; the header's commit cuts the file back to the
        // size limit, so the next writes overwrite room the file has rather than growing it.
        if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr) != SQLITE_OK) return;
        frames_.store(0, std::memory_order_relaxed);
        writeLogHeader(db_);
    }

    const int checkpointFrames_;
    const int forceFrames_;
    const std::chrono::milliseconds quietTime_;
    std::mutex& writeMutex_;
    sqlite3* db_ = nullptr;
    sqlite3* holder_ = nullptr;
    std::thread thread_;
    std::mutex roundMutex_;
    std::mutex mutex_;  // guards stop_, busy_ and the waits
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool stop_ = false;
    bool busy_ = false;
    std::atomic<bool> requested_{false};
    std::atomic<int> frames_{0};
    std::atomic<long long> commits_{0};
};

SqliteStore::SqliteStore(std::string directory, std::string fileName)
    : SqliteStore(std::move(directory), std::move(fileName), Options{}) {}

SqliteStore::SqliteStore(std::string directory, std::string fileName, Options options)
    : directory_(std::move(directory)), options_(std::move(options)) {
    path_ = (std::filesystem::path(directory_) / fileName).string();
    open();
    if (db_) startCheckpointer();
}

SqliteStore::~SqliteStore() {
    if (checkpointer_) {
        sqlite3_wal_hook(db_, nullptr, nullptr);
        checkpointer_.reset();
    }
    if (db_ && !pending_.empty() && !savePending()) {
        log("store: %zu values could not be saved to %s before it closed and are lost", pending_.size(),
            path_.c_str());
    }
    closeDatabase();
}

void SqliteStore::startCheckpointer() {
    std::string mode;
    if (queryText(db_, "PRAGMA journal_mode", mode) != SQLITE_OK || mode != "wal") return;
    auto checkpointer = std::make_unique<Checkpointer>(options_, writeMutex_);
    std::string reason;
    if (!checkpointer->start(path_, options_.vfs, reason)) {
        // Without a worker the log is folded back on this thread, as SQLite does by default.
        log("store: %s has no background checkpoints (%s); the log is folded back as it is written",
            path_.c_str(), reason.c_str());
        sqlite3_wal_autocheckpoint(db_, options_.forceFrames);
        return;
    }
    checkpointer_ = std::move(checkpointer);
    // The log's header is written and synced now, at start-up, rather than by the first write.
    writeLogHeader(db_);
    // Replaces SQLite's own checkpoint after commits (which would run on this thread).
    sqlite3_wal_hook(
        db_,
        [](void* worker, sqlite3*, const char*, int frames) {
            static_cast<Checkpointer*>(worker)->committed(frames);
            return SQLITE_OK;
        },
        checkpointer_.get());
}

void SqliteStore::settle() {
    if (checkpointer_) checkpointer_->settle();
}

void SqliteStore::traceAttached() {
    if (openProblem_.empty()) return;
    emitTrace(TraceEvent("store_unwritable").str("file", path_).str("reason", openProblem_));
}

std::optional<StoredValue> SqliteStore::read(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void SqliteStore::write(std::string_view key, const StoredValue& value) {
    // The copy in memory always takes the value, so this run sees it even if the file fails.
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else {
        it->second = value;
    }
    if (!db_) return;

    if (pending_.empty()) {
        // Autocommit: this one statement is one transaction, committed when it returns.
        int rc;
        {
            std::unique_lock<std::mutex> lock(writeMutex_, std::try_to_lock);
            if (!lock.owns_lock()) {
                // The worker is restarting the log: one sync's wait, rare at the game's pace.
                ++writesHeldBack_;
                lock.lock();
            }
            rc = storeRow(key, value);
        }
        if (rc == SQLITE_DONE) {
            if (failing_) saved(1);
            return;
        }
        pending_.emplace(key);
        if (primary(rc) != SQLITE_FULL || !foldLog()) {
            cantSave(rc);
            return;
        }
        // The log's space is free again: one more try.
    } else {
        pending_.emplace(key);
    }
    savePending();
}

int SqliteStore::storePending() {
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (pending_.size() == 1) {
        auto it = values_.find(*pending_.begin());
        return storeRow(it->first, it->second);
    }
    // All in one transaction: the file holds either none or all of them.
    int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    for (const std::string& key : pending_) {
        auto it = values_.find(key);
        rc = storeRow(it->first, it->second);
        if (rc != SQLITE_DONE) break;
    }
    if (rc == SQLITE_DONE) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        int failure = rc;
        // SQLite may have rolled back already; otherwise nothing of it stays.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return failure;
    }
    return SQLITE_DONE;
}

bool SqliteStore::savePending() {
    if (pending_.empty()) return true;
    int rc = storePending();
    if (rc != SQLITE_DONE && primary(rc) == SQLITE_FULL && foldLog()) rc = storePending();
    if (rc != SQLITE_DONE) {
        cantSave(rc);
        return false;
    }
    size_t count = pending_.size();
    pending_.clear();
    if (failing_) saved(count);
    return true;
}

void SqliteStore::saved(size_t count) {
    failing_ = false;
    log("store: saved to %s again (%zu values that were kept in memory)", path_.c_str(), count);
    emitTrace(TraceEvent("store_writable").str("file", path_).integer("values", static_cast<long long>(count)));
}

void SqliteStore::cantSave(int code) {
    if (failing_) return;
    failing_ = true;
    std::string reason = describe(db_, code);
    log("store: cannot save to %s (%s); values are kept in memory and saved again with the next write, "
        "when the game is paused and at close (further failures are not logged)",
        path_.c_str(), reason.c_str());
    emitTrace(TraceEvent("store_unwritable").str("file", path_).str("reason", reason));
}

// A full disk: folding the log back and cutting it to nothing frees the log's space. Worth it
// only when the log holds something; true when it was done.
bool SqliteStore::foldLog() {
    if (checkpointer_ && checkpointer_->frames() == 0) return false;
    std::unique_lock<std::mutex> round;
    if (checkpointer_) round = std::unique_lock<std::mutex>(checkpointer_->roundMutex());
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (truncateLog(db_) != SQLITE_OK) return false;
    if (checkpointer_) checkpointer_->logCut();
    return true;
}

void SqliteStore::pause() {
    if (!db_) return;
    savePending();
    {
        std::unique_lock<std::mutex> round;
        if (checkpointer_) round = std::unique_lock<std::mutex>(checkpointer_->roundMutex());
        std::lock_guard<std::mutex> lock(writeMutex_);
        int rc = truncateLog(db_);
        if (rc == SQLITE_OK) {
            if (checkpointer_) checkpointer_->logCut();
            // The header is synced now rather than at the first write after the pause.
            writeLogHeader(db_);
        } else {
            // What the log holds stays there; said as any failed save is.
            cantSave(rc);
        }
    }
    if (!directorySynced_) {
        // A new file's name is only safe from a power cut once its directory is synced.
        int fd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            directorySynced_ = ::fsync(fd) == 0;
            ::close(fd);
        }
    }
}

bool SqliteStore::checkIntegrity(std::string& problem) {
    if (!db_) {
        problem = path_ + " is not being written: this run's values are kept in memory only";
        return false;
    }
    if (!pending_.empty()) {
        problem = path_ + " does not hold " + std::to_string(pending_.size()) +
                  " values yet: they are kept in memory until the file can be written";
        return false;
    }
    std::lock_guard<std::mutex> lock(writeMutex_);
    std::string check;
    int rc = queryText(db_, "PRAGMA integrity_check", check);
    if (rc != SQLITE_OK) {
        problem = "the integrity check of " + path_ + " could not run: " + describe(db_, rc);
        return false;
    }
    if (check != "ok") {
        std::replace(check.begin(), check.end(), '\n', ' ');
        problem = path_ + " is damaged: " + check;
        return false;
    }
    std::vector<Row> rows;
    Failure loaded = loadRows(db_, rows);
    if (loaded.code != SQLITE_OK) {
        problem = path_ + " cannot be read back: " + loaded.reason;
        return false;
    }
    std::map<std::string, StoredValue, std::less<>> inFile(std::make_move_iterator(rows.begin()),
                                                           std::make_move_iterator(rows.end()));
    for (const auto& [key, value] : values_) {
        auto it = inFile.find(key);
        if (it == inFile.end()) {
            problem = path_ + " lacks \"" + key + "\", which this run holds as " + storedValueJson(value);
            return false;
        }
        if (it->second != value) {
            problem = path_ + " holds \"" + key + "\" as " + storedValueJson(it->second) + ", this run as " +
                      storedValueJson(value);
            return false;
        }
    }
    if (inFile.size() != values_.size()) {
        for (const auto& [key, value] : inFile) {
            if (values_.find(key) == values_.end()) {
                problem = path_ + " holds \"" + key + "\", which this run does not know";
                return false;
            }
        }
    }
    return true;
}

void SqliteStore::open() {
    if (directory_.empty()) {
        log("store: no directory was given for %s; values are kept in memory and nothing will be "
            "kept after this run",
            path_.c_str());
        openProblem_ = "no directory was given";
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    if (ec) {
        log("store: cannot create the directory %s (%s); values are kept in memory and nothing "
            "will be kept after this run",
            directory_.c_str(), ec.message().c_str());
        openProblem_ = "cannot create the directory: " + ec.message();
        return;
    }

    Failure first = openDatabase();
    if (first.code == SQLITE_OK) return;

    if (!isBadFile(first.code)) {
        // A sound file we may not write: use what it holds, keep this run's changes in memory.
        std::vector<Row> rows = readSoundFile(/*mayIgnoreLocks=*/!isLocked(first.code));
        for (auto& [key, value] : rows) values_.insert_or_assign(std::move(key), std::move(value));
        const char* what = isLocked(first.code) ? "is locked by another program" : "cannot be written";
        log("store: %s %s (%s); %zu stored values were read and are used, but nothing written "
            "during this run will be kept",
            path_.c_str(), what, first.reason.c_str(), rows.size());
        openProblem_ = std::string(what) + ": " + first.reason;
        return;
    }

    // A damaged file is not carried over half-read: a cut row can read back as a wrong value
    // (a zeroed number, a shortened string). The whole file is kept beside the fresh one.
    std::string moveReason;
    if (!moveAside(moveReason)) {
        log("store: %s cannot be read as a store (%s) and could not be moved aside (%s); values are "
            "kept in memory and nothing written during this run will be kept",
            path_.c_str(), first.reason.c_str(), moveReason.c_str());
        openProblem_ = "cannot be read as a store and could not be moved aside: " + moveReason;
        return;
    }
    Failure second = openDatabase();
    if (second.code != SQLITE_OK) {
        log("store: %s cannot be read as a store (%s); moved it to %s, but a fresh store could not "
            "be started (%s); values are kept in memory and nothing written during this run will "
            "be kept",
            path_.c_str(), first.reason.c_str(), backupPath_.c_str(), second.reason.c_str());
        openProblem_ = "a fresh store could not be started: " + second.reason;
        return;
    }
    log("store: %s cannot be read as a store (%s); moved it to %s and started a fresh store",
        path_.c_str(), first.reason.c_str(), backupPath_.c_str());
}

SqliteStore::Failure SqliteStore::openDatabase() {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    auto fail = [&](int code, std::string reason) {
        sqlite3_finalize(upsert);
        // A file we refuse is left as it was found: no checkpoint of its log into it.
        if (db) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close_v2(db);
        return Failure{code, std::move(reason)};
    };

    int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE,
                             vfsName(options_.vfs));
    if (rc != SQLITE_OK) return fail(rc, describe(db, rc));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // SQLite quietly opens a file it may not write read-only; that is a store we cannot use.
    if (sqlite3_db_readonly(db, "main") == 1) return fail(SQLITE_READONLY, "the file is read-only");

    // Some other program's database is not turned into a store by adding a table to it, and
    // a "kv" table without these columns is not ours either (no table at all is a new store).
    int objects = 0, kvTables = 0;
    rc = countSchema(db, objects, kvTables);
    if (rc != SQLITE_OK) return fail(rc, describe(db, rc));
    if (objects > 0 && kvTables == 0) return fail(SQLITE_FORMAT, "not a store database (it holds other tables)");
    sqlite3_stmt* shape = nullptr;
    rc = sqlite3_prepare_v2(db, kSelectAll, -1, &shape, nullptr);
    sqlite3_finalize(shape);
    if (rc != SQLITE_OK && kvTables > 0) {
        return fail(SQLITE_FORMAT, "not a store database (" + describe(db, rc) + ")");
    }

    std::string check;
    rc = queryText(db, "PRAGMA quick_check", check);
    if (rc != SQLITE_OK) return fail(rc, describe(db, rc));
    if (check != "ok") {
        std::replace(check.begin(), check.end(), '\n', ' ');  // one log line
        return fail(SQLITE_CORRUPT, "damaged database: " + check);
    }

    std::string mode;
    rc = queryText(db, kJournalMode, mode);
    if (rc != SQLITE_OK) return fail(rc, describe(db, rc));
    if (mode != "wal") {
        // Still durable against a killed process, only slower; worth a line but not a refusal.
        log("store: %s uses journal mode \"%s\" because the write-ahead log is not available",
            path_.c_str(), mode.c_str());
    }
    rc = sqlite3_exec(db, kSynchronous, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc, describe(db, rc));
    rc = sqlite3_exec(db, kJournalSizeLimit, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc, describe(db, rc));

    rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc, describe(db, rc));
    rc = sqlite3_prepare_v3(db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    if (rc != SQLITE_OK) {
        // A "kv" table of another shape: this is some other program's database.
        if ((rc & 0xff) == SQLITE_ERROR) rc = SQLITE_FORMAT;
        return fail(rc, "not a store database (" + describe(db, rc) + ")");
    }

    std::vector<Row> rows;
    Failure loaded = loadRows(db, rows);
    if (loaded.code != SQLITE_OK) return fail(loaded.code, loaded.reason);

    db_ = db;
    upsert_ = upsert;
    for (auto& [key, value] : rows) values_.insert_or_assign(std::move(key), std::move(value));
    return {};
}

SqliteStore::Failure SqliteStore::loadRows(sqlite3* db, std::vector<Row>& rows) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, kSelectAll, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if ((rc & 0xff) == SQLITE_ERROR) rc = SQLITE_FORMAT;
        return {rc, "not a store database (" + describe(db, rc) + ")"};
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // A key that is not text is what a damaged page reads as; nothing to carry over.
        if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT) {
            log("store: skipped a row without a key in %s", path_.c_str());
            continue;
        }
        std::string key = columnBytes(stmt, 0);
        std::optional<StoredValue> value = decodeValue(stmt);
        if (!value) {
            log("store: skipped \"%s\" in %s: its stored value does not match its type", key.c_str(),
                path_.c_str());
            continue;
        }
        rows.emplace_back(std::move(key), std::move(*value));
    }
    Failure result;
    if (rc != SQLITE_DONE) result = {rc, describe(db, rc)};
    sqlite3_finalize(stmt);
    return result;
}

std::vector<SqliteStore::Row> SqliteStore::readSoundFile(bool mayIgnoreLocks) {
    std::vector<Row> rows;
    // First as it stands (with its log); then, when no other program holds the file, as an
    // unchanging file: a WAL file whose shared memory cannot be made in a read-only directory
    // can only be read that way. (Read so while someone writes it, it could read torn.)
    for (bool immutable : {false, true}) {
        if (immutable && !mayIgnoreLocks) break;
        std::string name = immutable ? uriPath(path_) + "?immutable=1" : path_;
        sqlite3* db = nullptr;
        int flags = SQLITE_OPEN_READONLY | (immutable ? SQLITE_OPEN_URI : 0);
        std::string check;
        bool sound = sqlite3_open_v2(name.c_str(), &db, flags, vfsName(options_.vfs)) == SQLITE_OK &&
                     sqlite3_busy_timeout(db, kBusyTimeoutMs) == SQLITE_OK &&
                     queryText(db, "PRAGMA quick_check", check) == SQLITE_OK && check == "ok";
        if (sound) {
            rows.clear();
            sound = loadRows(db, rows).code == SQLITE_OK;
        }
        sqlite3_close_v2(db);
        if (sound) return rows;
    }
    return {};
}

bool SqliteStore::moveAside(std::string& reason) {
    namespace fs = std::filesystem;
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);

    std::error_code ec;
    std::string base = path_ + ".bad-" + stamp;
    std::string target = base;
    for (int n = 2; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n) {
        target = base + "-" + std::to_string(n);
    }
    fs::rename(path_, target, ec);
    if (ec) {
        reason = ec.message();
        return false;
    }
    backupPath_ = target;
    // Its log files go with it, so the backup holds everything that was in the bad store.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::string from = path_ + suffix;
        if (!fs::exists(from, ec)) continue;
        fs::rename(from, target + suffix, ec);
        if (ec) {
            fs::remove(from, ec);
            if (ec) log("store: could not move or remove %s (%s)", from.c_str(), ec.message().c_str());
        }
    }
    return true;
}

int SqliteStore::storeRow(std::string_view key, const StoredValue& value) {
    sqlite3_bind_text(upsert_, 1, textPointer(key), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const bool* b = std::get_if<bool>(&value)) {
        sqlite3_bind_int(upsert_, 2, kTypeBool);
        sqlite3_bind_int(upsert_, 3, *b ? 1 : 0);
    } else if (const int32_t* i = std::get_if<int32_t>(&value)) {
        sqlite3_bind_int(upsert_, 2, kTypeInt);
        sqlite3_bind_int(upsert_, 3, *i);
    } else {
        const std::string& s = std::get<std::string>(value);
        sqlite3_bind_int(upsert_, 2, kTypeString);
        sqlite3_bind_text(upsert_, 3, s.c_str(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    int rc = sqlite3_step(upsert_);
    // Every parameter is bound again before the next step, so the bindings need no clearing.
    sqlite3_reset(upsert_);
    return rc;
}

void SqliteStore::closeDatabase() {
    sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    // The last connection to close checkpoints the log into the file and removes it.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

}  // namespace engine
