/*
 * Turns asset names into full paths and bytes, checks a pack against its manifest, and keeps the
 * writable directory. openAssetRoot() decides between folder and archive by setting archive_ and
 * archivePack_, and the lookups and verifyPack() branch on those two. For an archive, resolve()
 * joins the archive's path, a slash and the entry name into one string, and readAt() splits it
 * again by the same prefix test, so the two must change together. Search paths are consulted at
 * each resolve(), so one added later affects the lookups that follow.
 */
#include "engine/platform/FileSystem.h"

#include <libdeflate.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/AssetArchive.h"

namespace fs = std::filesystem;

namespace engine {

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    // Only `in` is tested: inserting an empty file sets the fail bit on `out`, so an empty file
    // gives an empty string, not nothing.
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a failed lookup answer false instead of throwing.
    return fs::is_regular_file(path, ec);
}

namespace {

// A relative name without "." and ".." steps, or nothing when it is absolute or climbs above
// where it starts.
std::optional<std::string> tidyRelative(std::string_view name) {
    fs::path asked(name);
    if (name.empty() || asked.is_absolute()) return std::nullopt;
    std::string tidy = asked.lexically_normal().generic_string();
    // The steps are already folded here: "a/../b.png" has become "b.png" and passes,
    // "a/../../b.png" has become "../b.png" and is refused, and "a/.." has become "." and names no
    // file.
    if (tidy.empty() || tidy == "." || tidy == ".." || tidy.starts_with("../")) return std::nullopt;
    return tidy;
}

// The bytes at a resolved path: inside `archive` when the path names one of its entries,
// otherwise the file on disk.
std::optional<std::string> readAt(const AssetArchive* archive, const std::string& path) {
    if (archive) {
        const std::string& inside = archive->path();
        // The size test comes first so that the index is in range. The slash test keeps a sibling
        // such as "/x/pack.zip2/a" from being taken for an entry of "/x/pack.zip".
        if (path.size() > inside.size() && path.compare(0, inside.size(), inside) == 0 && path[inside.size()] == '/')
            return archive->read(std::string_view(path).substr(inside.size() + 1));
    }
    return readWholeFile(path);
}

// One line of the pack's manifest: "SIZE CRC32 PATH" (the checksum in hexadecimal, the path
// the rest of the line). False when it is not one.
bool parseManifestLine(std::string_view line, uint64_t& size, uint32_t& crc, std::string& path) {
    const char* p = line.data();
    const char* end = line.data() + line.size();
    // from_chars skips no leading blanks and reports overflow, so both make the line invalid. "12
    // 1f a/../b.png" gives size 12, checksum 31 and path "b.png". On failure `size` and `crc` may
    // already be written; `path` is set only on success.
    auto sized = std::from_chars(p, end, size);
    if (sized.ec != std::errc() || sized.ptr == end || *sized.ptr != ' ') return false;
    auto crced = std::from_chars(sized.ptr + 1, end, crc, 16);
    if (crced.ec != std::errc() || crced.ptr == end || *crced.ptr != ' ') return false;
    auto tidy = tidyRelative(std::string_view(crced.ptr + 1, static_cast<size_t>(end - crced.ptr - 1)));
    if (!tidy) return false;
    path = std::move(*tidy);
    return true;
}

}  // namespace

void FileSystem::setAssetRoot(std::string root) {
    std::string error;
    if (!openAssetRoot(root, error)) log("asset root %s: %s", assetRoot_.c_str(), error.c_str());
}

bool FileSystem::openAssetRoot(std::string root, std::string& error) {
    // The new root replaces the old one before any check, so a failed open keeps no earlier
    // archive, and assetRoot() already names the root that failed.
    assetRoot_ = root.empty() ? "." : std::move(root);
    archive_.reset();
    archivePack_.clear();
    std::error_code ec;
    const auto status = fs::status(assetRoot_, ec);
    if (fs::is_directory(status)) return true;
    if (!fs::is_regular_file(status)) {
        error = "no such folder or archive";
        return false;
    }
    archive_ = AssetArchive::open(assetRoot_, error);
    if (!archive_) {
        error = "not a usable archive: " + error;
        return false;
    }
    // A phone's package keeps the pack under assets/; an archive of the pack alone, at its root.
    const std::string manifest(kPackManifest);
    bool underAssets = archive_->has("assets/" + manifest);
    // The manifest decides where the pack lies, with assets/ winning if both places have one.
    // Without a manifest, a single name under assets/ is enough to choose that prefix.
    if (!underAssets && !archive_->has(manifest)) {
        for (const auto& name : archive_->names()) underAssets = underAssets || name.starts_with("assets/");
    }
    if (underAssets) archivePack_ = "assets/";
    return true;
}

// Needs an open archive: archive_ is used without a test, and resolve() calls this only inside its
// archive branch.
std::optional<std::string> FileSystem::archiveEntry(std::string_view name) const {
    auto tidy = tidyRelative(name);
    if (!tidy) return std::nullopt;
    // The prefix is added after tidying, so ".." steps in a name cannot lead out of assets/ into
    // the rest of the package.
    std::string entry = archivePack_ + *tidy;
    if (!archive_->has(entry)) return std::nullopt;
    return entry;
}

std::optional<std::string> FileSystem::readResolved(const std::string& path) const { return readAt(archive_.get(), path); }

FileSystem::ResolvedReader FileSystem::resolvedReader() const {
    // Captures the shared pointer rather than `this`, so the function still works after the
    // FileSystem is gone.
    return [archive = archive_](const std::string& path) { return readAt(archive.get(), path); };
}

// Stops at the first problem and returns it as text. Each listed file is read whole into memory,
// one at a time, so the cost grows with the size of the pack.
std::string FileSystem::verifyPack() const {
    const std::string what = "asset pack " + assetRoot_;
    std::error_code ec;
    if (!archive_ && !fs::is_directory(assetRoot_, ec)) return what + ": no such folder or archive";
    // A file of the pack itself, never one found along the search paths.
    auto hasPackFile = [this](const std::string& name) {
        return archive_ ? archive_->has(archivePack_ + name) : fileExists((fs::path(assetRoot_) / name).string());
    };
    auto readPackFile = [this](const std::string& name, std::string& why) -> std::optional<std::string> {
        if (archive_) return archive_->read(archivePack_ + name, &why);
        auto bytes = readWholeFile((fs::path(assetRoot_) / name).string());
        if (!bytes) why = "unreadable";
        return bytes;
    };
    const std::string manifest(kPackManifest);
    if (!hasPackFile(manifest)) return what + ": its manifest " + manifest + " is missing: not a whole pack";
    std::string why;
    auto text = readPackFile(manifest, why);
    if (!text) return what + ": its manifest " + manifest + " cannot be read: " + why;
    std::istringstream lines(*text);
    std::string line;
    int number = 0;
    int listed = 0;
    while (std::getline(lines, line)) {
        // Counted before blank and # lines are skipped, so the number reported is the line's place
        // in the file.
        ++number;
        if (line.empty() || line.front() == '#') continue;
        uint64_t size = 0;
        uint32_t crc = 0;
        std::string path;
        if (!parseManifestLine(line, size, crc, path))
            return what + ": its manifest is damaged (line " + std::to_string(number) + ")";
        ++listed;
        if (!hasPackFile(path)) return what + " is incomplete: " + path + " is missing";
        auto bytes = readPackFile(path, why);
        if (!bytes) return what + ": " + path + " cannot be read: " + why;
        // The length is compared before the checksum, which spares the computation and gives a
        // more exact message.
        if (bytes->size() != size)
            return what + " is damaged: " + path + " has " + std::to_string(bytes->size()) + " bytes, the manifest says " +
                   std::to_string(size);
        if (libdeflate_crc32(0, bytes->data(), bytes->size()) != crc)
            return what + " is damaged: " + path + " does not match its checksum in the manifest";
    }
    // Without this, an empty manifest or one of comments alone would pass as a whole pack.
    if (listed == 0) return what + ": its manifest lists no files";
    return {};
}

void FileSystem::addSearchPath(std::string path) { searchPaths_.push_back(std::move(path)); }

std::optional<std::string> FileSystem::resolve(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    fs::path asked(name);
    if (archive_) {
        const std::string& inside = archive_->path();
        // The same prefix test as in readAt(): resolving a path that already came from here gives
        // it back, tidied, if the entry exists.
        if (name.size() > inside.size() && name.starts_with(inside) && name[inside.size()] == '/') {
            // A path resolve() gave before (a frame list's sheet beside it): an entry again.
            // Only the pack's part of the archive holds assets.
            auto tidy = tidyRelative(name.substr(inside.size() + 1));
            if (tidy && tidy->starts_with(archivePack_) && archive_->has(*tidy)) return inside + "/" + *tidy;
            return std::nullopt;
        }
        // With an archive open, a relative name reaches the disk only through an absolute search
        // path. Absolute names outside the archive go on to the plain file test below.
        if (!asked.is_absolute()) {
            if (auto entry = archiveEntry(name)) return inside + "/" + *entry;
            for (const auto& search : searchPaths_) {
                if (fs::path(search).is_absolute()) {
                    fs::path candidate = fs::path(search) / asked;
                    if (fileExists(candidate.string())) return candidate.string();
                } else if (auto entry = archiveEntry(search + "/" + std::string(name))) {
                    return inside + "/" + *entry;
                }
            }
            return std::nullopt;
        }
    }
    if (asked.is_absolute()) {
        if (fileExists(asked.string())) return asked.string();
        return std::nullopt;
    }
    fs::path root(assetRoot_);
    fs::path direct = root / asked;
    if (fileExists(direct.string())) return direct.string();
    for (const auto& search : searchPaths_) {
        fs::path base = fs::path(search).is_absolute() ? fs::path(search) : root / search;
        fs::path candidate = base / asked;
        if (fileExists(candidate.string())) return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> FileSystem::read(std::string_view name) {
    auto path = resolve(name);
    if (path) {
        if (auto bytes = readResolved(*path)) return bytes;
    }
    reportMissing(name);
    return std::nullopt;
}

std::string checkAssetPack(const std::string& root) {
    FileSystem files;
    std::string error;
    // The message takes the root from `files`, not from `root`, so an empty argument shows as ".".
    if (!files.openAssetRoot(root, error)) return "asset pack " + files.assetRoot() + ": " + error;
    return files.verifyPack();
}

void FileSystem::reportMissing(std::string_view name) {
    if (reportedMissing_.find(name) != reportedMissing_.end()) return;
    reportedMissing_.emplace(name);
    log("missing asset: %.*s", static_cast<int>(name.size()), name.data());
    emitTrace(TraceEvent("missing").str("file", name));
}

void FileSystem::setWritableDir(std::string dir) {
    // Kept absolute: files written there are later read back by their full path (a photo,
    // downloaded pictures), which must not be taken for an asset name.
    std::error_code ec;
    // An empty `dir` stays empty, which makes writableDir() choose the default. If no absolute
    // form can be found, the path is kept as given.
    fs::path absolute = dir.empty() ? fs::path() : fs::absolute(dir, ec);
    writableDir_ = ec ? std::move(dir) : absolute.lexically_normal().string();
    // Makes the next writableDir() call create the new directory.
    writableReady_ = false;
}

const std::string& FileSystem::writableDir() {
    if (writableDir_.empty()) writableDir_ = defaultWritableDir();
    if (!writableReady_) {
        std::error_code ec;
        fs::create_directories(writableDir_, ec);
        if (ec) log("cannot create the writable directory %s: %s", writableDir_.c_str(), ec.message().c_str());
        // Set even after a failure, so creation is tried and logged once per directory rather than
        // at every call.
        writableReady_ = true;
    }
    return writableDir_;
}

std::string FileSystem::writablePath(std::string_view file) {
    // Goes through writableDir(), so merely asking for a path creates the directory.
    return (fs::path(writableDir()) / fs::path(file)).string();
}

std::string FileSystem::defaultWritableDir() {
    // A variable that is set but empty counts as unset; with neither usable, the system's
    // temporary directory is the last resort.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return (fs::path(xdg) / "sparkle-atelier").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".local" / "share" / "sparkle-atelier").string();
    return (fs::temp_directory_path() / "sparkle-atelier").string();
}

}  // namespace engine
