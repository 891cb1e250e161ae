#pragma once
// A file layer for SQLite in front of the system's, for the store's tests: the faults of a
// phone's storage without a mount. Files opened through it can run out of space (a disk of so
// many free bytes: only growth counts, truncation and deletion give space back), have their
// writes fail after so many bytes, or turn read-only. It counts syncs, and on which thread;
// records the largest size a write-ahead log reached; and, when asked, copies each file aside
// at every sync, so that `powerCut` can put the files back as a power cut leaves them (only
// what was synced survives). The copies are files, so a child process's syncs count too.

#include <sqlite3.h>

#include <string>
#include <thread>

namespace engine::testing {

class FaultVfs {
public:
    static constexpr const char* kName = "fault";

    // Registers the layer with SQLite (once) and resets it.
    static FaultVfs& install();

    // No faults, no copies, the counters at zero.
    void reset();
    // Files may grow by `bytes` in all from now on; past that a write fails as on a full disk
    // (SQLITE_FULL). -1: no limit. Without `freedSpaceReturns`, what truncation and deletion
    // free is taken at once by someone else (other apps filling the disk).
    void setFreeSpace(long long bytes, bool freedSpaceReturns = true);
    // After `bytes` more bytes have been written, every write fails with `code`. -1: never.
    void failWritesAfter(long long bytes, int code = SQLITE_IOERR_WRITE);
    // Storage gone read-only: files open read-only, a file that does not exist cannot be made,
    // and writes and truncations on files already open fail as I/O errors.
    void setReadOnly(bool readOnly);
    // Each sync copies the synced file to `folder` under its own name (empty: no copies).
    void keepSyncedCopies(const std::string& folder);

    int syncs() const;
    int syncsOn(std::thread::id thread) const;
    // The largest size in bytes that a file ending in "-wal" reached.
    long long largestLog() const;
};

// Copies every file of `from` into `to` (created when missing), replacing what is there.
void copyFolder(const std::string& from, const std::string& to);

// Puts the files of `dir` back as their last sync left them, from the copies in `copies`: a
// file with no copy was never synced and is gone, and so is SQLite's shared-memory index.
void powerCut(const std::string& dir, const std::string& copies);

}  // namespace engine::testing
