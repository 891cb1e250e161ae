#pragma once
// Where files come from: the asset root and its search paths (read only), and the writable
// directory (the store, downloads, captures). The asset root is a folder, or a zip archive (a
// phone's application package) holding the pack at its root or under "assets/": its entries
// are read in place. Every asset reader goes through resolve() and readResolved().

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Trace.h"

namespace engine {

class AssetArchive;

// The pack's own list of its files with their sizes and checksums, at the pack's root.
inline constexpr std::string_view kPackManifest = "pack.manifest";

class FileSystem : public Traced {
public:
    // Sets the asset root (see openAssetRoot); a root that cannot be opened is logged and
    // then holds nothing.
    void setAssetRoot(std::string root);
    // Sets the asset root: a folder, or a zip archive. False, with the reason in `error`, when
    // it is neither or the archive is damaged; the root then holds nothing.
    bool openAssetRoot(std::string root, std::string& error);
    const std::string& assetRoot() const { return assetRoot_; }
    // Whether the asset root is an archive.
    bool assetRootIsArchive() const { return archive_ != nullptr; }
    // Checks the pack against its manifest (kPackManifest at the root): every file listed is
    // there with its size and checksum. Empty when it is whole; otherwise what is wrong.
    std::string verifyPack() const;

    // Appends a search path (relative to the asset root, or absolute); order is kept.
    void addSearchPath(std::string path);
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }

    // The full path of an asset: an absolute path that exists as it is; otherwise the name
    // under the asset root, then under each search path in order. Nothing when not found.
    // Inside an archive the path is the archive's path, a slash and the entry's name.
    std::optional<std::string> resolve(std::string_view name) const;

    // The bytes at a path resolve() gave: an archive entry or a file on disk. Nothing when it
    // cannot be read (not reported: the caller knows the asset's name).
    std::optional<std::string> readResolved(const std::string& path) const;
    // readResolved as a function that any thread may call, for as long as it is kept (it
    // holds the archive open even when the root changes).
    using ResolvedReader = std::function<std::optional<std::string>(const std::string& path)>;
    ResolvedReader resolvedReader() const;

    // The bytes of an asset. A missing or unreadable one is reported (see reportMissing).
    std::optional<std::string> read(std::string_view name);

    // Logs a missing asset once per name and emits a missing trace event; never fails.
    void reportMissing(std::string_view name);

    // The writable directory, created on first use.
    void setWritableDir(std::string dir);
    const std::string& writableDir();
    // A path inside the writable directory.
    std::string writablePath(std::string_view file);

    // The default writable directory on the desktop: $XDG_DATA_HOME (or ~/.local/share)/sparkle-atelier.
    static std::string defaultWritableDir();

private:
    // The entry name of an asset name under the archive's pack, or nothing.
    std::optional<std::string> archiveEntry(std::string_view name) const;

    std::string assetRoot_ = ".";
    std::shared_ptr<const AssetArchive> archive_;
    std::string archivePack_;  // "" or "assets/": where the pack lies in the archive
    std::vector<std::string> searchPaths_;
    std::string writableDir_;
    bool writableReady_ = false;
    std::set<std::string, std::less<>> reportedMissing_;
};

// Opens the asset root `root` (a folder or an archive) on its own and checks the pack in it
// against its manifest: empty when it is whole, otherwise a line saying what is wrong, naming it.
std::string checkAssetPack(const std::string& root);

// Whole-file helpers, used by the loaders.
std::optional<std::string> readWholeFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace engine
