#pragma once
// The persistent key-value store on SQLite: one database file in the writable directory,
// written through at once (one transaction per set), read from a copy kept in memory.
//
// Opening never fails the game. A file that cannot be read as a store (garbage, truncated or
// otherwise damaged, not a database, a database of something else) is moved aside whole,
// beside itself, as "<file>.bad-<UTC time>", and a fresh file is started. When the file cannot
// be written (read-only, directory not writable), the values it holds are read and used, and
// this run's writes are kept in memory only; a file locked by another program is not read
// either (it could be read mid-write), so that run starts from the defaults. Each of these is
// logged with the path and the reason.

#include <map>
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

    // Opens or creates `directory`/`fileName` (creating the directory when missing).
    explicit SqliteStore(std::string directory, std::string fileName = kDefaultFileName);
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

protected:
    void write(std::string_view key, const StoredValue& value) override;

private:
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
    void closeDatabase();

    std::string directory_;
    std::string path_;
    std::string backupPath_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    std::map<std::string, StoredValue, std::less<>> values_;
};

}  // namespace engine
