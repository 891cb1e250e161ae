/*
 * Finds and reads assets under a root and its search paths, and manages the directory the program
 * writes to. read() goes through resolve() and reports a failure once per name. The writable
 * directory is chosen and created lazily, on the first call that needs it.
 */
#include "engine/platform/FileSystem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"

namespace fs = std::filesystem;

namespace engine {

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    // An empty file sets the fail state on `out`, which is not checked, so the result is an empty
    // string and not nullopt.
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    // The error_code overload returns false where the other would throw, for instance on a
    // directory that cannot be searched. Directories count as not existing.
    return fs::is_regular_file(path, ec);
}

void FileSystem::setAssetRoot(std::string root) { assetRoot_ = root.empty() ? "." : std::move(root); }

void FileSystem::addSearchPath(std::string path) { searchPaths_.push_back(std::move(path)); }

std::optional<std::string> FileSystem::resolve(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    fs::path asked(name);
    if (asked.is_absolute()) {
        if (fileExists(asked.string())) return asked.string();
        return std::nullopt;
    }
    fs::path root(assetRoot_);
    fs::path direct = root / asked;
    if (fileExists(direct.string())) return direct.string();
    for (const auto& search : searchPaths_) {
        // With root "data" and search path "hd", "a.png" is looked for at data/a.png and then at
        // data/hd/a.png.
        fs::path base = fs::path(search).is_absolute() ? fs::path(search) : root / search;
        fs::path candidate = base / asked;
        if (fileExists(candidate.string())) return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> FileSystem::read(std::string_view name) {
    auto path = resolve(name);
    if (path) {
        if (auto bytes = readWholeFile(*path)) return bytes;
    }
    reportMissing(name);
    return std::nullopt;
}

void FileSystem::reportMissing(std::string_view name) {
    // Returning here silences the trace event as well as the log line for a name already reported.
    if (reportedMissing_.find(name) != reportedMissing_.end()) return;
    reportedMissing_.emplace(name);
    log("missing asset: %.*s", static_cast<int>(name.size()), name.data());
    emitTrace(TraceEvent("missing").str("file", name));
}

void FileSystem::setWritableDir(std::string dir) {
    // Kept absolute: files written there are later read back by their full path (a photo,
    // downloaded pictures), which must not be taken for an asset name.
    std::error_code ec;
    // An empty `dir` stays empty, which makes writableDir() fall back to the default. From /work,
    // "out/../save" becomes /work/save.
    fs::path absolute = dir.empty() ? fs::path() : fs::absolute(dir, ec);
    writableDir_ = ec ? std::move(dir) : absolute.lexically_normal().string();
    writableReady_ = false;
}

const std::string& FileSystem::writableDir() {
    if (writableDir_.empty()) writableDir_ = defaultWritableDir();
    if (!writableReady_) {
        std::error_code ec;
        fs::create_directories(writableDir_, ec);
        if (ec) log("cannot create the writable directory %s: %s", writableDir_.c_str(), ec.message().c_str());
        // Set even after a failure, so the attempt and its log line are not repeated until
        // setWritableDir() is called again.
        writableReady_ = true;
    }
    return writableDir_;
}

std::string FileSystem::writablePath(std::string_view file) {
    return (fs::path(writableDir()) / fs::path(file)).string();
}

std::string FileSystem::defaultWritableDir() {
    // A variable that is set but empty counts as unset; without either one the system's temporary
    // directory is used.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return (fs::path(xdg) / "sparkle-atelier").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".local" / "share" / "sparkle-atelier").string();
    return (fs::temp_directory_path() / "sparkle-atelier").string();
}

}  // namespace engine
