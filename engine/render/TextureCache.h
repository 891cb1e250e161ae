#pragma once
// Loads PNG files into textures once and shares them. Keys are resolved file paths, so two
// names that reach the same file share one texture.

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/render/Image.h"
#include "engine/render/Texture.h"

namespace engine {

class FileSystem;

class TextureCache {
public:
    explicit TextureCache(FileSystem& files, ImageLimits limits = {});
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture for an asset name (asset root, then search paths) or an absolute path.
    // A file that is missing or cannot be decoded is reported missing; returns nullptr.
    RefPtr<Texture> get(std::string_view name);
    // The cached texture for a name, without loading anything.
    RefPtr<Texture> find(std::string_view name) const;
    // Decodes the file again (it was rewritten, e.g. a capture); holders of the old
    // texture keep it. Returns the new texture, or nullptr (and the entry is dropped).
    RefPtr<Texture> reload(std::string_view name);
    // Drops the entry for a file, so the next get() reads it afresh.
    void forget(std::string_view name);
    // Drops every texture that only the cache holds ("empty the texture cache").
    // Returns how many were dropped.
    size_t purgeUnused();
    // Drops every entry; textures still held elsewhere live on with their holders.
    void clear() { textures_.clear(); }

    // Number of cached textures.
    size_t size() const { return textures_.size(); }
    // The file system names are resolved through (the frame cache reads lists with it).
    FileSystem& files() { return files_; }
    // Size limits for images decoded from now on (images may come from the network).
    void setLimits(const ImageLimits& limits) { limits_ = limits; }

private:
    std::string keyFor(std::string_view name) const;
    RefPtr<Texture> load(std::string_view name, const std::string& path);

    FileSystem& files_;
    ImageLimits limits_;
    std::unordered_map<std::string, RefPtr<Texture>> textures_;
};

}  // namespace engine
