#pragma once
// Loads PNG files into textures once and shares them. Keys are resolved file paths, so two
// names that reach the same file share one texture. A file is read and its size and
// checksums checked at once; the pixels of the game's usual kind of file are decoded on
// worker threads, and a draw that needs them before they are done waits for them.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/render/Image.h"
#include "engine/render/ImageDecoder.h"
#include "engine/render/Texture.h"

namespace engine {

class FileSystem;

class TextureCache {
public:
    // `decodeWorkers` threads decode pixels in the background (zero: each texture's pixels
    // are decoded when first drawn).
    explicit TextureCache(FileSystem& files, ImageLimits limits = {},
                          size_t decodeWorkers = ImageDecoder::defaultWorkers());
    // Decodes still queued are left to whoever draws their textures.
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture for an asset name (asset root, then search paths) or an absolute path.
    // A file that is missing or cannot be decoded is reported missing; returns nullptr. A file
    // whose checksums hold but whose compressed pixels turn out wrong is reported when its
    // texture is first drawn, and draws as transparent.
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
    // Blocks until the background decodes asked for so far are done (tests, benchmarks).
    void waitForDecodes() { decoder_.waitIdle(); }

private:
    std::string keyFor(std::string_view name) const;
    RefPtr<Texture> load(std::string_view name, const std::string& path);

    // Where a texture whose decode failed reports it; cut off when the cache goes, as
    // textures may outlive it.
    struct FailureReports {
        FileSystem* files;
    };

    FileSystem& files_;
    ImageLimits limits_;
    std::shared_ptr<FailureReports> reports_;
    std::unordered_map<std::string, RefPtr<Texture>> textures_;
    ImageDecoder decoder_;
};

}  // namespace engine
