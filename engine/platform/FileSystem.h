#pragma once
// Where files come from: the asset root and its search paths (read only), and the writable
// directory (the store, downloads, captures).

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Trace.h"

namespace engine {

class FileSystem : public Traced {
public:
    void setAssetRoot(std::string root);
    const std::string& assetRoot() const { return assetRoot_; }

    // Appends a search path (relative to the asset root, or absolute); order is kept.
    void addSearchPath(std::string path);
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }

    // The full path of an asset: an absolute path that exists as it is; otherwise the name
    // under the asset root, then under each search path in order. Nothing when not found.
    std::optional<std::string> resolve(std::string_view name) const;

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
    std::string assetRoot_ = ".";
    std::vector<std::string> searchPaths_;
    std::string writableDir_;
    bool writableReady_ = false;
    std::set<std::string, std::less<>> reportedMissing_;
};

// Whole-file helpers, used by the loaders.
std::optional<std::string> readWholeFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace engine
