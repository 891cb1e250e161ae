/*
 * Stands between SQLite and the platform's default VFS and injects storage faults while real files
 * do the work. SQLite opens a file by this layer's name, xOpen builds a small header in front of
 * the real file's storage, and later calls on that file go through kMethods to the real file's own
 * methods. Writes, truncations, opens and deletes first consult one process-wide State, which the
 * FaultVfs setters change and its counters read. Syncs are counted there and can leave a copy of
 * the file aside, which powerCut later uses to roll a folder back. install must run before a
 * connection names this layer, since it finds the real VFS.
 */
#include "tests/engine/store/FaultVfs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>

namespace engine::testing {
namespace {

namespace fs = std::filesystem;

// One instance serves the whole process, so a limit set by a test covers all files opened through
// the layer together, not each one separately. A negative freeSpace or writeBudget means no limit,
// while 0 means none is left.
struct State {
    std::mutex mutex;
    long long freeSpace = -1;
    bool freedSpaceReturns = true;
    long long writeBudget = -1;
    int writeError = SQLITE_IOERR_WRITE;
    bool readOnly = false;
    std::string copies;
    std::map<std::string, long long> sizes;  // by path, the size as this layer saw it last
    std::map<std::thread::id, int> syncs;
    long long largestLog = 0;
};

State& state() {
    static State s;
    return s;
}

sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;

// An open file: this layer's header, then the real file's storage.
struct File {
    // Must stay the first member: SQLite hands back a pointer to this base, and asFile casts it
    // straight to File.
    sqlite3_file base;
    sqlite3_file* real;
    // SQLite supplies raw memory and runs no constructors, so xOpen builds this string in place
    // and xClose destroys it.
    std::string path;
};

// Rounds up to a multiple of 16 so that the real file's storage behind the header stays aligned: a
// 40-byte File gives 55 / 16 = 3, hence 48, and a 48-byte one stays at 48.
size_t headerSize() { return (sizeof(File) + 15) / 16 * 16; }
File* asFile(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* real(sqlite3_file* f) { return asFile(f)->real; }
const sqlite3_io_methods* realMethods(sqlite3_file* f) { return real(f)->pMethods; }

bool isLog(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, "-wal") == 0; }

// A file that does not exist counts as 0 bytes, so everything first written to it is growth.
long long sizeOnDisk(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// The copy replaces the last one whole (a process killed while copying leaves the last one).
void copyAside(const std::string& path, const std::string& folder) {
    // Filesystem errors land in ec instead of being thrown through SQLite's C code. If the copy
    // fails, the rename is skipped and the earlier copy stays.
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path target = fs::path(folder) / fs::path(path).filename();
    fs::path partial = target.string() + ".partial";
    fs::copy_file(path, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(partial, target, ec);
}

int xClose(sqlite3_file* f) {
    int rc = realMethods(f)->xClose(real(f));
    asFile(f)->path.~basic_string();
    return rc;
}

int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    return realMethods(f)->xRead(real(f), buf, amount, offset);
}

int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    State& s = state();
    const std::string& path = asFile(f)->path;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.readOnly) return SQLITE_IOERR_WRITE;
        // A write larger than the remaining budget fails whole and leaves the budget untouched.
        // With 100 bytes left, a write of 60 passes and leaves 40, and another 60 then fails
        // without reaching the file.
        if (s.writeBudget >= 0) {
            if (amount > s.writeBudget) return s.writeError;
            s.writeBudget -= amount;
        }
        long long& size = s.sizes[path];
        // Only bytes past the known end use up space. With a size of 4096, writing 4096 bytes at
        // offset 0 grows nothing, at offset 2048 it grows the file by 2048, and at offset 4096 by
        // the full 4096.
        long long growth = std::max(0LL, static_cast<long long>(offset) + amount - size);
        if (s.freeSpace >= 0) {
            if (growth > s.freeSpace) return SQLITE_FULL;
            s.freeSpace -= growth;
        }
        size += growth;
        if (isLog(path)) s.largestLog = std::max(s.largestLog, size);
    }
    return realMethods(f)->xWrite(real(f), buf, amount, offset);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 newSize) {
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.readOnly) return SQLITE_IOERR_TRUNCATE;
        long long& size = s.sizes[asFile(f)->path];
        // With no space left, cutting a file from 8192 to 4096 bytes makes 4096 available to later
        // writes, to any file. This is how folding the log back can make room on a full disk.
        if (newSize < size && s.freeSpace >= 0 && s.freedSpaceReturns) s.freeSpace += size - newSize;
        size = newSize;
    }
    return realMethods(f)->xTruncate(real(f), newSize);
}

int xSync(sqlite3_file* f, int flags) {
    int rc = realMethods(f)->xSync(real(f), flags);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Counts the attempt on the calling thread even when the real sync failed; a copy is taken
    // only after a success, since only then is the content known to be on disk.
    ++s.syncs[std::this_thread::get_id()];
    if (rc == SQLITE_OK && !s.copies.empty()) copyAside(asFile(f)->path, s.copies);
    return rc;
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return realMethods(f)->xFileSize(real(f), size); }
int xLock(sqlite3_file* f, int level) { return realMethods(f)->xLock(real(f), level); }
int xUnlock(sqlite3_file* f, int level) { return realMethods(f)->xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return realMethods(f)->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return realMethods(f)->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return realMethods(f)->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return realMethods(f)->xDeviceCharacteristics(real(f)); }
// The shared-memory calls pass straight through, so the index SQLite keeps there uses up neither
// freeSpace nor writeBudget.
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return realMethods(f)->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) { return realMethods(f)->xShmLock(real(f), offset, n, flags); }
void xShmBarrier(sqlite3_file* f) { realMethods(f)->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return realMethods(f)->xShmUnmap(real(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return realMethods(f)->xFetch(real(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return realMethods(f)->xUnfetch(real(f), offset, p); }

// Version 3 tells SQLite that the shared-memory methods and xFetch/xUnfetch are present. The
// entries are positional and must keep the order of sqlite3_io_methods.
const sqlite3_io_methods kMethods = {3,         xClose,       xRead,        xWrite,        xTruncate,
                                     xSync,     xFileSize,    xLock,        xUnlock,       xCheckReservedLock,
                                     xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
                                     xShmBarrier, xShmUnmap,  xFetch,       xUnfetch};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = asFile(f);
    // SQLite calls xClose after a failed open if this pointer is set. Keeping it null until the
    // end means that xClose never meets a path that was not built.
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + headerSize());
    State& s = state();
    // SQLite passes a null name for temporary files; they get an empty path.
    std::string path = name ? name : "";
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.readOnly && (flags & SQLITE_OPEN_READWRITE)) {
            if (path.empty() || !fs::exists(path)) return SQLITE_CANTOPEN;
            // An existing file is still opened, but without the right to write or create; the
            // other flags, such as the file's type, are kept.
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        }
    }
    int rc = gReal->xOpen(gReal, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    // SQLite learns from outFlags that it got less than it asked for and treats the database as
    // read-only.
    if (s.readOnly && outFlags) *outFlags = (*outFlags & ~SQLITE_OPEN_READWRITE) | SQLITE_OPEN_READONLY;
    new (&file->path) std::string(path);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The disk is asked only when the path has no entry yet, so a second connection to the
        // same file does not replace the size being tracked.
        if (!path.empty() && s.sizes.find(path) == s.sizes.end()) s.sizes[path] = sizeOnDisk(path);
    }
    file->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.readOnly) return SQLITE_IOERR_DELETE;
        auto it = s.sizes.find(name);
        if (it != s.sizes.end()) {
            if (s.freeSpace >= 0 && s.freedSpaceReturns) s.freeSpace += it->second;
            s.sizes.erase(it);
        }
        // The copy goes with the file. Otherwise a file deleted, made again and never synced would
        // get its old contents back from powerCut.
        if (!s.copies.empty()) {
            std::error_code ec;
            fs::remove(fs::path(s.copies) / fs::path(name).filename(), ec);
        }
    }
    return gReal->xDelete(gReal, name, syncDir);
}

// The remaining calls hand over gReal instead of their own first argument, because the real
// methods expect their own VFS structure.
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return gReal->xAccess(gReal, name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return gReal->xFullPathname(gReal, name, n, out); }
void* xDlOpen(sqlite3_vfs*, const char* name) { return gReal->xDlOpen(gReal, name); }
void xDlError(sqlite3_vfs*, int n, char* out) { gReal->xDlError(gReal, n, out); }
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return gReal->xDlSym(gReal, handle, symbol); }
void xDlClose(sqlite3_vfs*, void* handle) { gReal->xDlClose(gReal, handle); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return gReal->xRandomness(gReal, n, out); }
int xSleep(sqlite3_vfs*, int micros) { return gReal->xSleep(gReal, micros); }
int xCurrentTime(sqlite3_vfs*, double* out) { return gReal->xCurrentTime(gReal, out); }
int xGetLastError(sqlite3_vfs*, int n, char* out) { return gReal->xGetLastError(gReal, n, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return gReal->xCurrentTimeInt64(gReal, out); }

}  // namespace

// Registration happens once per process, but the reset happens on each call, so every caller
// starts without faults. SQLite keeps the pointer it is given, which is why gVfs is a global.
FaultVfs& FaultVfs::install() {
    static FaultVfs vfs;
    static std::once_flag once;
    std::call_once(once, [] {
        gReal = sqlite3_vfs_find(nullptr);
        gVfs = sqlite3_vfs{};
        gVfs.iVersion = 2;
        // SQLite allocates this many bytes per open file: the header, then the room the real VFS
        // asks for, matching where xOpen places the real file.
        gVfs.szOsFile = static_cast<int>(headerSize()) + gReal->szOsFile;
        gVfs.mxPathname = gReal->mxPathname;
        gVfs.zName = kName;
        gVfs.xOpen = xOpen;
        gVfs.xDelete = xDelete;
        gVfs.xAccess = xAccess;
        gVfs.xFullPathname = xFullPathname;
        gVfs.xDlOpen = xDlOpen;
        gVfs.xDlError = xDlError;
        gVfs.xDlSym = xDlSym;
        gVfs.xDlClose = xDlClose;
        gVfs.xRandomness = xRandomness;
        gVfs.xSleep = xSleep;
        gVfs.xCurrentTime = xCurrentTime;
        gVfs.xGetLastError = xGetLastError;
        gVfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        // The 0 keeps the platform's VFS as the default, so only connections that ask for kName
        // meet the faults.
        if (sqlite3_vfs_register(&gVfs, 0) != SQLITE_OK) std::abort();
    });
    vfs.reset();
    return vfs;
}

void FaultVfs::reset() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.freeSpace = -1;
    s.freedSpaceReturns = true;
    s.writeBudget = -1;
    s.writeError = SQLITE_IOERR_WRITE;
    s.readOnly = false;
    s.copies.clear();
    s.sizes.clear();
    s.syncs.clear();
    s.largestLog = 0;
}

// Both values change under one lock, so a write on another thread cannot see the new limit with
// the old rule. The limit replaces whatever was left of the previous one.
void FaultVfs::setFreeSpace(long long bytes, bool freedSpaceReturns) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().freeSpace = bytes;
    state().freedSpaceReturns = freedSpaceReturns;
}

void FaultVfs::failWritesAfter(long long bytes, int code) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().writeBudget = bytes;
    state().writeError = code;
}

// The flag is looked at on each open, write, truncation and delete, so it also reaches files that
// are already open; reads continue.
void FaultVfs::setReadOnly(bool readOnly) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().readOnly = readOnly;
}

void FaultVfs::keepSyncedCopies(const std::string& folder) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().copies = folder;
}

int FaultVfs::syncs() const {
    std::lock_guard<std::mutex> lock(state().mutex);
    int n = 0;
    for (const auto& [thread, count] : state().syncs) n += count;
    return n;
}

int FaultVfs::syncsOn(std::thread::id thread) const {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Uses find so that asking about a thread that never synced answers 0 without adding an entry.
    auto it = state().syncs.find(thread);
    return it == state().syncs.end() ? 0 : it->second;
}

long long FaultVfs::largestLog() const {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().largestLog;
}

// Takes regular files only and does not descend into subfolders. A failure to copy a file throws,
// so a test cannot go on with half a folder.
void copyFolder(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(), fs::copy_options::overwrite_existing);
        }
    }
}

void powerCut(const std::string& dir, const std::string& copies) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        fs::path copy = fs::path(copies) / entry.path().filename();
        std::string name = entry.path().filename().string();
        // The index is dropped even if a copy exists, because SQLite rebuilds it from the log at
        // the next open.
        bool index = name.size() > 4 && name.compare(name.size() - 4, 4, "-shm") == 0;
        // The loop follows the names in dir, so leftover ".partial" files among the copies are
        // never brought in. A log that was written but not synced has no copy and is removed.
        if (!index && fs::exists(copy)) {
            fs::copy_file(copy, entry.path(), fs::copy_options::overwrite_existing);
        } else {
            fs::remove(entry.path());
        }
    }
}

}  // namespace engine::testing
