#include "engine/store/sqlite/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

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
// checkpoint, and frames carry checksums), but commits that the kernel had not yet written
// back to storage (normally at most the last half minute) may be rolled back. We accept that
// on power loss rather than paying an fsync (milliseconds on phone flash) for every coin;
// FULL would close that gap, OFF would risk a corrupt file on power loss.
constexpr const char* kJournalMode = "PRAGMA journal_mode=WAL";
constexpr const char* kSynchronous = "PRAGMA synchronous=NORMAL";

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

}  // namespace

SqliteStore::SqliteStore(std::string directory, std::string fileName) : directory_(std::move(directory)) {
    path_ = (std::filesystem::path(directory_) / fileName).string();
    open();
}

SqliteStore::~SqliteStore() { closeDatabase(); }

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

    // Autocommit: this one statement is one transaction, committed when it returns.
    int rc = storeRow(key, value);
    if (rc != SQLITE_DONE) {
        log("store: could not save \"%.*s\" to %s (%s); the value is kept for this run only",
            static_cast<int>(key.size()), key.data() ? key.data() : "", path_.c_str(),
            describe(db_, rc).c_str());
    }
}

bool SqliteStore::checkIntegrity(std::string& problem) {
    if (!db_) {
        problem = path_ + " is not being written: this run's values are kept in memory only";
        return false;
    }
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
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    if (ec) {
        log("store: cannot create the directory %s (%s); values are kept in memory and nothing "
            "will be kept after this run",
            directory_.c_str(), ec.message().c_str());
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
        return;
    }

    // A damaged file is not carried over half-read: a cut row can read back as a wrong value
    // (a zeroed number, a shortened string). The whole file is kept beside the fresh one.
    std::string moveReason;
    if (!moveAside(moveReason)) {
        log("store: %s cannot be read as a store (%s) and could not be moved aside (%s); values are "
            "kept in memory and nothing written during this run will be kept",
            path_.c_str(), first.reason.c_str(), moveReason.c_str());
        return;
    }
    Failure second = openDatabase();
    if (second.code != SQLITE_OK) {
        log("store: %s cannot be read as a store (%s); moved it to %s, but a fresh store could not "
            "be started (%s); values are kept in memory and nothing written during this run will "
            "be kept",
            path_.c_str(), first.reason.c_str(), backupPath_.c_str(), second.reason.c_str());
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

    int rc = sqlite3_open_v2(path_.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE, nullptr);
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
        bool sound = sqlite3_open_v2(name.c_str(), &db, flags, nullptr) == SQLITE_OK &&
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
