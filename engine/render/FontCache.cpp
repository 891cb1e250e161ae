/*
 * Turns UTF-8 text into a texture, going from bytes to code points, glyph indices, measured lines,
 * a one-byte coverage map and finally premultiplied RGBA. Font faces live in the Impl, keyed by
 * resolved path, and are shared by every size of a font. Each lookup sets the requested size on
 * that shared face, so measuring and drawing must finish before the same file is looked up at
 * another size. Glyph loads share state too: each one overwrites the face's single glyph slot.
 * Positions are kept in 26.6 fixed point (64 units per pixel) until pixels are needed.
 */
#include "engine/render/FontCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"

namespace engine {

// Each rejected byte yields one U+FFFD and decoding resumes at the very next byte, so a bad lead
// byte never swallows valid text after it.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    while (i < text.size()) {
        unsigned c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // The lead byte's high bits give the number of continuation bytes; -1 marks a stray
        // continuation byte or an invalid lead. The test after it also rejects a sequence cut off
        // by the end of the text, which keeps the reads of s[i + k] in bounds.
        int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + extra >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 extra bytes. E2 82
        // AC starts as 0x2, becomes 0x82, then 0x20AC.
        char32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned cc = s[i + k];
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point that needs each length, which rejects overlong forms: C0 80 decodes
        // to 0, below 0x80, and ends up as two U+FFFD. Surrogates and values above 0x10FFFF are
        // refused as well.
        static constexpr char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

namespace {

// Text images larger than this on a side are clipped (a guard against absurd sizes).
constexpr int kMaxTextSide = 4096;

// Held through a unique_ptr so that its address, and the buffer FreeType points into, stay put
// when the map rehashes. `bytes` must not change once the face is open.
struct Face {
    std::string bytes;  // FreeType reads the file from here for the face's whole life
    FT_Face face = nullptr;
    // Code points already logged as missing, so each is reported once per loaded face, whatever
    // the size.
    std::set<char32_t> reportedMissing;
};

}  // namespace

struct FontCache::Impl {
    explicit Impl(FileSystem& f) : files(f) {
        if (FT_Init_FreeType(&library) != 0) {
            log("FreeType could not be initialised; text will not be drawn");
            library = nullptr;
        }
    }
    ~Impl() {
        clear();
        if (library) FT_Done_FreeType(library);
    }
    // FT_Done_Face must come before the map is emptied, because the face still refers to the bytes
    // that the map's entries own. Face pointers handed out earlier are dangling afterwards.
    void clear() {
        for (auto& [path, face] : faces) FT_Done_Face(face->face);
        faces.clear();
    }

    // The face for a font file at a pixel size, or nullptr (reported).
    Face* face(const std::string& name, float size) {
        if (!library) return nullptr;
        auto path = files.resolve(name);
        if (!path) {
            files.reportMissing(name);
            return nullptr;
        }
        // Keyed by resolved path, so two names that lead to the same file share one face.
        auto it = faces.find(*path);
        if (it == faces.end()) {
            auto bytes = files.readResolved(*path);
            if (!bytes) {
                files.reportMissing(name);
                return nullptr;
            }
            auto f = std::make_unique<Face>();
            // The bytes move to their final home before FreeType is given their address. If
            // opening fails, nothing is cached and the next request reads the file again.
            f->bytes = std::move(*bytes);
            FT_Error err = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(f->bytes.data()),
                                              static_cast<FT_Long>(f->bytes.size()), 0, &f->face);
            if (err != 0) {
                log("font %s cannot be loaded (FreeType error %d)", path->c_str(), err);
                files.reportMissing(name);
                return nullptr;
            }
            it = faces.emplace(*path, std::move(f)).first;
        }
        // At 72 dpi a point is a pixel, so size 18 becomes 1152 in 26.6 units. The size is set on
        // every call because the cached face may have been left at another one.
        FT_F26Dot6 size26 = static_cast<FT_F26Dot6>(std::lround(std::clamp(size, 1.0f, 1024.0f) * 64.0f));
        if (FT_Set_Char_Size(it->second->face, 0, size26, 72, 72) != 0) {
            log("font %s cannot be set to size %g", path->c_str(), static_cast<double>(size));
            return nullptr;
        }
        return it->second.get();
    }

    FileSystem& files;
    FT_Library library = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Face>> faces;
};

namespace {

struct Line {
    std::vector<FT_UInt> glyphs;
    long width26 = 0;  // advance of the whole line, 26.6 fixed point
};

// Measures and wraps text for one render call. Cached advances hold only for the size the face has
// now, so an instance must not outlive a size change.
class Layout {
public:
    explicit Layout(Face& f) : face_(f) {}

    FT_UInt glyphFor(char32_t cp) {
        FT_UInt index = FT_Get_Char_Index(face_.face, cp);
        if (index == 0 && face_.reportedMissing.insert(cp).second) {
            log("font %s has no glyph for U+%04X", face_.face->family_name ? face_.face->family_name : "?",
                static_cast<unsigned>(cp));
        }
        return index;  // glyph 0 is the font's missing-glyph box
    }

    long advance(FT_UInt glyph) {
        auto it = advances_.find(glyph);
        if (it != advances_.end()) return it->second;
        // A glyph that fails to load counts as zero width; the drawing loop likewise skips it
        // without moving the pen.
        long a = FT_Load_Glyph(face_.face, glyph, FT_LOAD_DEFAULT) == 0 ? face_.face->glyph->advance.x : 0;
        advances_.emplace(glyph, a);
        return a;
    }

    long kerning(FT_UInt left, FT_UInt right) {
        if (!FT_HAS_KERNING(face_.face) || left == 0 || right == 0) return 0;
        FT_Vector k{0, 0};
        FT_Get_Kerning(face_.face, left, right, FT_KERNING_DEFAULT, &k);
        return k.x;
    }

    // Adds kerning and advances in the same order as the pen in render(), so the measured width
    // matches what is drawn.
    long width(const std::vector<FT_UInt>& glyphs) {
        long w = 0;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            if (i > 0) w += kerning(glyphs[i - 1], glyphs[i]);
            w += advance(glyphs[i]);
        }
        return w;
    }

    // Splits a paragraph into lines no wider than maxWidth26 (0 = no limit), breaking at
    // spaces, or inside a word that alone is too wide.
    void addParagraph(const std::u32string& text, long maxWidth26, std::vector<Line>& out) {
        std::vector<FT_UInt> glyphs;
        // One glyph per code point, so an index into the text is also valid in `glyphs`.
        for (char32_t cp : text) glyphs.push_back(glyphFor(cp));
        if (maxWidth26 <= 0) {
            out.push_back({glyphs, width(glyphs)});
            return;
        }
        const FT_UInt space = FT_Get_Char_Index(face_.face, U' ');
        std::vector<FT_UInt> line;
        size_t i = 0;
        // Trailing spaces are dropped before measuring, so centred and right-aligned lines are
        // placed by their visible part.
        auto flush = [&] {
            while (!line.empty() && line.back() == space) line.pop_back();
            out.push_back({line, width(line)});
            line.clear();
        };
        bool placedAny = false;
        while (i < text.size()) {
            if (text[i] == U' ') {
                // Spaces at the start of a line are dropped, including those after a wrap; runs
                // between words are kept.
                if (!line.empty()) line.push_back(glyphs[i]);
                ++i;
                continue;
            }
            size_t end = i;
            while (end < text.size() && text[end] != U' ') ++end;
            std::vector<FT_UInt> word(glyphs.begin() + static_cast<long>(i), glyphs.begin() + static_cast<long>(end));
            // Measured as a whole, so pending spaces and the kerning across the join count towards
            // the limit.
            std::vector<FT_UInt> candidate = line;
            candidate.insert(candidate.end(), word.begin(), word.end());
            if (width(candidate) <= maxWidth26) {
                line = std::move(candidate);
            } else {
                if (!line.empty()) flush();
                // The word alone: break it where it overflows.
                for (FT_UInt g : word) {
                    std::vector<FT_UInt> grown = line;
                    grown.push_back(g);
                    // An empty line takes a glyph even if it alone exceeds the limit, which
                    // guarantees progress. The word's tail stays in `line`, and the next word may
                    // join it.
                    if (!line.empty() && width(grown) > maxWidth26) flush();
                    line.push_back(g);
                }
            }
            placedAny = true;
            i = end;
        }
        // A paragraph that is empty or all spaces still gives one empty line, so blank lines keep
        // their height.
        if (!line.empty() || !placedAny) flush();
    }

private:
    Face& face_;
    std::unordered_map<FT_UInt, long> advances_;
};

}  // namespace

FontCache::FontCache(FileSystem& files) : impl_(std::make_unique<Impl>(files)) {}
FontCache::~FontCache() = default;

void FontCache::clear() { impl_->clear(); }

float FontCache::lineHeight(const std::string& fontFile, float size) {
    Face* f = impl_->face(fontFile, size);
    // Adding 63 before the shift rounds up to whole pixels: 1152 gives 18, 1153 gives 19. render()
    // rounds the same way.
    return f ? static_cast<float>((f->face->size->metrics.height + 63) >> 6) : 0.0f;
}

TextImage FontCache::render(std::string_view utf8, const TextStyle& style) {
    TextImage result;
    const int fixedW = style.dimensions.width > 0 ? static_cast<int>(std::ceil(style.dimensions.width)) : 0;
    const int fixedH = style.dimensions.height > 0 ? static_cast<int>(std::ceil(style.dimensions.height)) : 0;
    Face* face = impl_->face(style.fontFile, style.size);
    // Checked after the face lookup, so a missing font is reported even for empty text.
    if (utf8.empty() || !face) {
        result.size = {static_cast<float>(fixedW), static_cast<float>(fixedH)};
        return result;
    }

    Layout layout(*face);
    std::vector<Line> lines;
    std::u32string text = decodeUtf8(utf8);
    size_t start = 0;
    // Text ending in a newline produces a last empty paragraph: "a\n" is two lines.
    while (true) {
        size_t nl = text.find(U'\n', start);
        std::u32string paragraph = text.substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start);
        // Makes "\r\n" act as a single break, with no glyph looked up for the "\r".
        std::erase(paragraph, U'\r');
        layout.addParagraph(paragraph, static_cast<long>(fixedW) * 64, lines);
        if (nl == std::u32string::npos) break;
        start = nl + 1;
    }

    const FT_Size_Metrics& metrics = face->face->size->metrics;
    const int lineHeight = static_cast<int>((metrics.height + 63) >> 6);
    const int ascender = static_cast<int>((metrics.ascender + 63) >> 6);
    long widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width26);
    const int textW = static_cast<int>((widest + 63) >> 6);
    const int textH = lineHeight * static_cast<int>(lines.size());
    // Only the bitmap is capped; result.size keeps the uncapped measure.
    const int w = std::min(fixedW > 0 ? fixedW : textW, kMaxTextSide);
    const int h = std::min(fixedH > 0 ? fixedH : textH, kMaxTextSide);
    result.size = {static_cast<float>(fixedW > 0 ? fixedW : textW), static_cast<float>(fixedH > 0 ? fixedH : textH)};
    result.lines = static_cast<int>(lines.size());
    // Text with no width, such as only newlines, gets no texture but still reports its size and
    // line count.
    if (w <= 0 || h <= 0) return result;

    // Goes negative when the text is taller than the box: 60 in 40 gives -10 centred and -20 at
    // the bottom. The bounds checks below clip what falls outside.
    int top = 0;
    if (style.vAlign == TextVAlign::Center) top = (h - textH) / 2;
    if (style.vAlign == TextVAlign::Bottom) top = h - textH;

    std::vector<uint8_t> coverage(static_cast<size_t>(w) * h, 0);
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        const int lineW = static_cast<int>((line.width26 + 63) >> 6);
        int left = 0;
        if (style.hAlign == TextHAlign::Center) left = (w - lineW) / 2;
        if (style.hAlign == TextHAlign::Right) left = w - lineW;
        const int baseline = top + static_cast<int>(li) * lineHeight + ascender;
        long pen = static_cast<long>(left) * 64;
        for (size_t gi = 0; gi < line.glyphs.size(); ++gi) {
            FT_UInt g = line.glyphs[gi];
            if (gi > 0) pen += layout.kerning(line.glyphs[gi - 1], g);
            if (FT_Load_Glyph(face->face, g, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot slot = face->face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            const int gx = static_cast<int>(pen >> 6) + slot->bitmap_left;
            const int gy = baseline - slot->bitmap_top;
            // Other bitmap formats are not drawn, but their advance still moves the pen.
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                for (int y = 0; y < static_cast<int>(bm.rows); ++y) {
                    int ty = gy + y;
                    if (ty < 0 || ty >= h) continue;
                    // Rows are `pitch` bytes apart, which can differ from the width.
                    const uint8_t* srcRow = bm.buffer + static_cast<long>(y) * bm.pitch;
                    for (int x = 0; x < static_cast<int>(bm.width); ++x) {
                        int tx = gx + x;
                        if (tx < 0 || tx >= w) continue;
                        uint8_t& c = coverage[static_cast<size_t>(ty) * w + tx];
                        // Taking the maximum keeps overlapping glyph edges from adding up to a
                        // darker seam.
                        c = std::max(c, srcRow[x]);
                    }
                }
            }
            pen += slot->advance.x;
        }
    }

    Image image = Image::blank(w, h);
    const unsigned ca = style.color.a;
    for (size_t i = 0; i < coverage.size(); ++i) {
        unsigned a = coverage[i] * ca;
        // Rounded division by 255 without dividing: coverage 128 with alpha 128 gives 16384, then
        // 64. Full coverage at alpha 255 stays exactly 255.
        a = (a + 128 + ((a + 128) >> 8)) >> 8;
        if (a == 0) continue;
        uint8_t* p = image.pixels.data() + i * 4;
        // The same rounding premultiplies each channel: 200 at alpha 64 becomes 50.
        auto mul = [a](unsigned c) {
            unsigned t = c * a + 128;
            return static_cast<uint8_t>((t + (t >> 8)) >> 8);
        };
        p[0] = mul(style.color.r);
        p[1] = mul(style.color.g);
        p[2] = mul(style.color.b);
        p[3] = static_cast<uint8_t>(a);
    }
    // The cut at 64 counts bytes, so it may split a multi-byte character.
    result.texture = Texture::create(std::move(image), std::string(utf8.substr(0, 64)));
    return result;
}

}  // namespace engine
