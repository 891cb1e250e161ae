#pragma once
// TrueType text rendered into textures. Faces are loaded once per file and kept.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

class FileSystem;

enum class TextHAlign { Left, Center, Right };
enum class TextVAlign { Top, Center, Bottom };

struct TextStyle {
    std::string fontFile;               // asset name or absolute path of a TrueType file
    float size = 18;                    // pixel size (the em height)
    Color4B color{255, 255, 255, 255};  // straight (not premultiplied)
    TextHAlign hAlign = TextHAlign::Left;
    TextVAlign vAlign = TextVAlign::Top;
    // Fixed box; 0 = fit the text. With a width, lines wrap at word boundaries.
    Size dimensions;
};

struct TextImage {
    RefPtr<Texture> texture;  // premultiplied; nullptr when there is nothing to show
    Size size;                // content size in points (1 point = 1 pixel)
    int lines = 0;
};

class FontCache {
public:
    explicit FontCache(FileSystem& files);
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Renders UTF-8 text ("\n" breaks lines). Empty text gives no texture and the fixed
    // dimensions (or 0 x 0); a missing or unreadable font file is reported missing and
    // gives an empty image. Characters the font lacks are drawn with its missing-glyph box.
    TextImage render(std::string_view utf8, const TextStyle& style);

    // Line height in pixels of a font at a size (0 when the font cannot be loaded).
    float lineHeight(const std::string& fontFile, float size);

    // Forgets every loaded face.
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decodes UTF-8 into code points; malformed sequences become U+FFFD.
std::u32string decodeUtf8(std::string_view text);

}  // namespace engine
