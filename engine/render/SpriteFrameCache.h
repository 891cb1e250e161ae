#pragma once
// Frames loaded from frame lists, by frame name. Names are global: a later frame list with
// the same frame name replaces the earlier frame.

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/render/SpriteFrame.h"

namespace engine {

class TextureCache;
class PlistValue;

class SpriteFrameCache {
public:
    explicit SpriteFrameCache(TextureCache& textures);
    SpriteFrameCache(const SpriteFrameCache&) = delete;
    SpriteFrameCache& operator=(const SpriteFrameCache&) = delete;

    // Loads a frame list (an asset name) and its sheet image, which is named relative to
    // the frame list's folder. Returns the number of frames added; 0 when the file is
    // missing or malformed (logged with the file name). Frames outside the sheet are
    // skipped with a logged error.
    size_t addFrameList(std::string_view plistName);
    // Same, from frame-list text already in memory; `sheetFolder` is where the sheet lies.
    size_t addFrameListText(std::string_view text, std::string_view sheetFolder, std::string_view what);
    // The frame of that name, or nullptr.
    SpriteFrame* frame(std::string_view name) const;
    // Adds or replaces one frame under its name.
    void add(RefPtr<SpriteFrame> frame);
    // Drops every frame of every loaded sheet.
    void removeAll();

    // Number of frames held.
    size_t size() const { return frames_.size(); }

private:
    size_t addFrames(const PlistValue& root, std::string_view sheetFolder, std::string_view what);

    TextureCache& textures_;
    std::unordered_map<std::string, RefPtr<SpriteFrame>> frames_;
};

}  // namespace engine
