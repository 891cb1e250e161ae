/*
 * Turns asset names into shared textures, holding one reference to each under its canonical file
 * path. Lookups go through keyFor first; on a miss, load reads the file and either hands its
 * pixels to the decoder or decodes them on the spot. Failed loads are reported to the file system
 * and leave no entry, so a later request tries again. Pending textures share a small report record
 * with the cache, which lets them outlive it.
 */
#include "engine/render/TextureCache.h"

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"

namespace engine {

TextureCache::TextureCache(FileSystem& files, ImageLimits limits, size_t decodeWorkers)
    : files_(files), limits_(limits), reports_(std::make_shared<FailureReports>(FailureReports{&files})),
      decoder_(decodeWorkers) {}

// Failure callbacks still held by living textures see the null and then only log, rather than
// calling through a pointer to a file system that may be gone.
TextureCache::~TextureCache() { reports_->files = nullptr; }

std::string TextureCache::keyFor(std::string_view name) const {
    auto path = files_.resolve(name);
    if (!path) return {};
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(*path, ec);
    // If canonicalising fails, the resolved path itself serves as the key; an empty key means only
    // that the name did not resolve.
    return ec ? *path : canonical.string();
}

RefPtr<Texture> TextureCache::load(std::string_view name, const std::string& path) {
    auto bytes = files_.readResolved(path);
    if (!bytes) {
        files_.reportMissing(name);
        return nullptr;
    }
    // The game's art: its size is known now, its pixels are decoded in the background.
    if (std::optional<PngSize> size = quickPngSize(*bytes, limits_)) {
        std::shared_ptr<PendingImage> pending = decoder_.decode(std::move(*bytes), limits_);
        // The callback may run long after this call, so it owns copies of the name and path and
        // shares the report record instead of capturing the cache.
        auto report = [reports = reports_, name = std::string(name), path](const std::string& why) {
            log("cannot decode image %s: %s", path.c_str(), why.c_str());
            if (reports->files) reports->files->reportMissing(name);
        };
        return Texture::createPending(static_cast<int>(size->width), static_cast<int>(size->height), std::move(pending), std::string(name),
                                      std::move(report));
    }
    // Files without a quick size are decoded in full here, so a bad one yields nullptr at once
    // rather than a transparent texture later.
    std::string why;
    auto image = decodePng(*bytes, limits_, &why);
    if (!image) {
        log("cannot decode image %s: %s", path.c_str(), why.c_str());
        files_.reportMissing(name);
        return nullptr;
    }
    return Texture::create(std::move(*image), std::string(name));
}

RefPtr<Texture> TextureCache::get(std::string_view name) {
    std::string key = keyFor(name);
    if (key.empty()) {
        files_.reportMissing(name);
        return nullptr;
    }
    if (auto it = textures_.find(key); it != textures_.end()) return it->second;
    RefPtr<Texture> texture = load(name, key);
    if (texture) textures_.emplace(key, texture);
    return texture;
}

RefPtr<Texture> TextureCache::find(std::string_view name) const {
    std::string key = keyFor(name);
    // An unresolved name gives an empty key, which is never stored, so it finds nothing.
    auto it = textures_.find(key);
    return it == textures_.end() ? nullptr : it->second;
}

RefPtr<Texture> TextureCache::reload(std::string_view name) {
    std::string key = keyFor(name);
    if (key.empty()) {
        files_.reportMissing(name);
        return nullptr;
    }
    // The old entry must go first: emplace would keep it, and a failed load must not leave it
    // behind.
    textures_.erase(key);
    RefPtr<Texture> texture = load(name, key);
    if (texture) textures_.emplace(key, texture);
    return texture;
}

void TextureCache::forget(std::string_view name) {
    std::string key = keyFor(name);
    if (!key.empty()) {
        textures_.erase(key);
        return;
    }
    // The file may be gone already: drop the entry whose path ends with the name.
    std::error_code ec;
    std::filesystem::path asked(name);
    std::string wanted;
    if (asked.is_absolute()) {
        wanted = std::filesystem::weakly_canonical(asked, ec).string();
    } else {
        // The leading slash makes the match start at a whole path component: "a.png" drops
        // "/art/a.png" but not "/art/ba.png".
        wanted.push_back('/');
        wanted.append(asked.lexically_normal().string());
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        bool match = asked.is_absolute() ? it->first == wanted : it->first.ends_with(wanted);
        it = match ? textures_.erase(it) : std::next(it);
    }
}

size_t TextureCache::purgeUnused() {
    size_t dropped = 0;
    for (auto it = textures_.begin(); it != textures_.end();) {
        // The map's RefPtr is the cache's own reference; one more means someone uses it.
        if (it->second->referenceCount() <= 1) {
            it = textures_.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

}  // namespace engine
