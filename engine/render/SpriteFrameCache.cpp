/*
 * Turns frame lists, which name rectangles of a sheet image, into SpriteFrames looked up by name.
 * A list passes from file to text to value tree, and each stage logs or reports a failure and
 * returns 0. Only the last stage touches the texture cache and the map, so a list rejected earlier
 * loads no image. Frames from different lists share one map of names.
 */
#include "engine/render/SpriteFrameCache.h"

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/PropertyList.h"
#include "engine/render/TextureCache.h"

namespace fs = std::filesystem;

namespace engine {

SpriteFrameCache::SpriteFrameCache(TextureCache& textures) : textures_(textures) {}

size_t SpriteFrameCache::addFrameList(std::string_view plistName) {
    FileSystem& files = textures_.files();
    auto path = files.resolve(plistName);
    std::optional<std::string> text = path ? files.readResolved(*path) : std::nullopt;
    if (!text) {
        files.reportMissing(plistName);
        return 0;
    }
    // The sheet is looked for beside the list, so the folder is made absolute; if that fails, the
    // resolved path serves as it is.
    std::error_code ec;
    fs::path full = fs::absolute(*path, ec);
    if (ec) full = *path;
    return addFrameListText(*text, full.parent_path().string(), plistName);
}

size_t SpriteFrameCache::addFrameListText(std::string_view text, std::string_view sheetFolder, std::string_view what) {
    std::string error;
    auto root = parsePropertyList(text, error);
    if (!root) {
        log("frame list %.*s rejected: %s", static_cast<int>(what.size()), what.data(), error.c_str());
        return 0;
    }
    return addFrames(*root, sheetFolder, what);
}

size_t SpriteFrameCache::addFrames(const PlistValue& root, std::string_view sheetFolder, std::string_view what) {
    const int whatLen = static_cast<int>(what.size());
    // A list without a format passes, since the fallback is the accepted name.
    std::string format = root.stringAt("format", "sparkle-frames");
    if (format != "sparkle-frames") {
        log("frame list %.*s rejected: format is \"%s\", not \"sparkle-frames\"", whatLen, what.data(), format.c_str());
        return 0;
    }
    const PlistValue* frames = root.find("frames");
    if (!frames || !frames->isDict()) {
        log("frame list %.*s rejected: no frames dict", whatLen, what.data());
        return 0;
    }
    std::string image = root.stringAt("image");
    // Without an image name the list's own is used: "ui/hero.plist" gives "hero.png" in
    // sheetFolder.
    if (image.empty()) image = fs::path(what).filename().replace_extension(".png").string();
    std::string sheetName = (fs::path(sheetFolder) / image).string();
    RefPtr<Texture> sheet = textures_.get(sheetName);
    if (!sheet) {
        log("frame list %.*s: sheet image %s could not be loaded", whatLen, what.data(), sheetName.c_str());
        return 0;
    }

    // The declared sheet size, or the image's own; frames must also lie inside the image
    // itself, since drawing reads those pixels.
    int64_t sheetW = sheet->width(), sheetH = sheet->height();
    // A declared size can only narrow the bounds: 512 declared over an image 256 wide leaves 256.
    if (const PlistValue* size = root.find("size"); size && size->isArray() && size->items().size() == 2) {
        sheetW = std::min<int64_t>(size->items()[0].asInteger(sheetW), sheet->width());
        sheetH = std::min<int64_t>(size->items()[1].asInteger(sheetH), sheet->height());
    }

    size_t added = 0;
    for (size_t i = 0; i < frames->keys().size(); ++i) {
        const std::string& name = frames->keys()[i];
        const PlistValue& f = frames->items()[i];
        // The fallbacks are values the check below refuses, so a frame missing any of the four is
        // skipped.
        int64_t x = f.integerAt("x", -1), y = f.integerAt("y", -1);
        int64_t w = f.integerAt("w", 0), h = f.integerAt("h", 0);
        // Comparing with sheetW - w avoids adding x + w, which huge numbers could overflow. On a
        // sheet 256 wide, a frame 64 wide fits up to x = 192.
        if (!f.isDict() || x < 0 || y < 0 || w <= 0 || h <= 0 || x > sheetW - w || y > sheetH - h) {
            log("frame list %.*s: frame %s (%lld, %lld, %lld x %lld) lies outside the %lld x %lld sheet; skipped",
                whatLen, what.data(), name.c_str(), static_cast<long long>(x), static_cast<long long>(y),
                static_cast<long long>(w), static_cast<long long>(h), static_cast<long long>(sheetW),
                static_cast<long long>(sheetH));
            continue;
        }
        PixelRect rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
        // A name already present is replaced, whichever list it came from.
        frames_[name] = SpriteFrame::create(sheet, rect, name);
        ++added;
    }
    return added;
}

// The pointer is borrowed: replacing the frame or clearing the cache drops the cache's reference,
// so hold a RefPtr to keep it longer.
SpriteFrame* SpriteFrameCache::frame(std::string_view name) const {
    auto it = frames_.find(std::string(name));
    return it == frames_.end() ? nullptr : it->second.get();
}

void SpriteFrameCache::add(RefPtr<SpriteFrame> frame) {
    if (!frame) return;
    std::string name = frame->name();
    frames_[name] = std::move(frame);
}

void SpriteFrameCache::removeAll() { frames_.clear(); }

}  // namespace engine
