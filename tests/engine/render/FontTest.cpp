/*
 * Renders text with a real font file and checks the resulting image: its size, line count, colours
 * and where the visible pixels fall. Tests go through one FontCache built on a traced FileSystem,
 * so a missing font can be observed in both the trace and the log. Placement is measured by
 * scanning alpha for the bounding box of the ink. A separate table test covers UTF-8 decoding
 * without needing a font.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/FontCache.h"

namespace {

using engine::TextHAlign;
using engine::TextImage;
using engine::TextStyle;
using engine::TextVAlign;

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Starts inverted, so the first pixel found sets both ends through min and max: a lone pixel at
// (5, 7) gives 5, 7, 5, 7. With no pixel x1 stays -1, which is what any() tests.
struct Ink {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive, image rows top down
    bool any() const { return x1 >= 0; }
};

// Counts only pixels with alpha above 64, so faint antialiased edges do not widen the box. Text
// without a texture gives an empty Ink.
Ink inkOf(const TextImage& text) {
    Ink ink;
    if (!text.texture) return ink;
    const engine::Image& im = text.texture->image();
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (im.at(x, y)[3] > 64) {
                ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
                ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
            }
    return ink;
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        files.setTrace(&trace_);
        // The skip returns from SetUp at once, leaving the log setting untouched; TearDown still
        // runs and sets it to true, which is harmless.
        if (!engine::fileExists(kFont)) GTEST_SKIP() << "needs fonts-dejavu-core";
        engine::setLogToStderr(false);
    }
    void TearDown() override {
        engine::setLogToStderr(true);
    }
    TextStyle style(float size = 24) {
        TextStyle s;
        s.fontFile = kFont;
        s.size = size;
        return s;
    }
    // Order matters: the file system is given a pointer to the trace and the font cache is built
    // from the file system, so each is declared before its user and outlives it.
    engine::Trace trace_;
    engine::FileSystem files;
    engine::FontCache fonts{files};
};

TEST_F(FontTest, TextBecomesAPremultipliedImageOfItsOwnSize) {
    TextStyle s = style();
    s.color = {255, 200, 0, 255};
    TextImage text = fonts.render("Hello", s);
    ASSERT_TRUE(text.texture);
    EXPECT_EQ(text.lines, 1);
    EXPECT_EQ(text.size.height, fonts.lineHeight(kFont, 24));
    EXPECT_GT(text.size.width, 40);
    EXPECT_EQ(text.texture->width(), static_cast<int>(text.size.width));
    const engine::Image& im = text.texture->image();
    int solid = 0;
    for (size_t i = 0; i < im.pixels.size(); i += 4) {
        const uint8_t* p = &im.pixels[i];
        // Premultiplied red is 255 * alpha / 255, so it can never exceed alpha. Only fully opaque
        // pixels carry the plain colour; at alpha 128 the green 200 would be stored as about 100.
        ASSERT_LE(p[0], p[3]);
        if (p[3] == 255) {
            ++solid;
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], 200);
            EXPECT_EQ(p[2], 0);
        }
    }
    // Without this the colour checks could pass by never meeting an opaque pixel.
    EXPECT_GT(solid, 20);
    // A bigger size gives a bigger image.
    EXPECT_GT(fonts.render("Hello", style(48)).size.width, text.size.width * 1.8f);
}

TEST_F(FontTest, AlignmentPlacesTheTextInsideFixedDimensions) {
    struct Case {
        TextHAlign h;
        TextVAlign v;
    };
    // The checks below rely on this order: index 0 is left and top, 1 is centred, 2 is right and
    // bottom.
    const Case cases[] = {{TextHAlign::Left, TextVAlign::Top}, {TextHAlign::Center, TextVAlign::Center},
                          {TextHAlign::Right, TextVAlign::Bottom}};
    Ink ink[3];
    for (int i = 0; i < 3; ++i) {
        TextStyle s = style();
        s.dimensions = {200, 120};
        s.hAlign = cases[i].h;
        s.vAlign = cases[i].v;
        TextImage text = fonts.render("Hi", s);
        ASSERT_TRUE(text.texture);
        EXPECT_EQ(text.size, engine::Size(200, 120));
        ink[i] = inkOf(text);
        ASSERT_TRUE(ink[i].any());
    }
    EXPECT_LT(ink[0].x0, 10);
    EXPECT_GT(ink[2].x1, 190);
    // The middle of the 200-wide box is 100; the slack of 4 allows for uneven space around the
    // glyphs.
    EXPECT_NEAR((ink[1].x0 + ink[1].x1) / 2.0, 100, 4);
    EXPECT_LT(ink[0].y0, 12);
    EXPECT_GT(ink[2].y1, 100);
    EXPECT_LT(ink[0].y1, ink[1].y0 + 30);
    EXPECT_LT(ink[1].y1, ink[2].y1);
    // Right alignment applies per line.
    TextStyle s = style();
    s.hAlign = TextHAlign::Right;
    TextImage twoLines = fonts.render("a\nwide line", s);
    EXPECT_EQ(twoLines.lines, 2);
    Ink all = inkOf(twoLines);
    EXPECT_GT(all.x1, twoLines.texture->width() - 4);
}

TEST_F(FontTest, LinesBreakAtNewlinesAndWrapAtWordsWithinAWidth) {
    const std::string words = "one two three four five six seven";
    TextImage single = fonts.render(words, style());
    EXPECT_EQ(single.lines, 1);

    TextStyle narrow = style();
    // A zero height leaves the height free: the width stays 120 while the height becomes the line
    // count times the line height.
    narrow.dimensions = {120, 0};
    TextImage wrapped = fonts.render(words, narrow);
    EXPECT_GT(wrapped.lines, 2);
    EXPECT_EQ(wrapped.size.width, 120);
    EXPECT_EQ(wrapped.size.height, wrapped.lines * fonts.lineHeight(kFont, 24));
    EXPECT_LE(inkOf(wrapped).x1, 119);

    EXPECT_EQ(fonts.render("top\nbottom", style()).lines, 2);
    EXPECT_EQ(fonts.render("a\n\nb", style()).lines, 3) << "an empty line keeps its place";

    TextStyle tiny = style();
    // The word has no space to break at, so fitting 40 pixels forces breaks inside it.
    tiny.dimensions = {40, 0};
    EXPECT_GT(fonts.render("Unbreakablewordwithoutspaces", tiny).lines, 2) << "a long word is split";
}

TEST_F(FontTest, EmptyTextMissingFontsAndMissingGlyphsAreHandled) {
    TextImage empty = fonts.render("", style());
    EXPECT_FALSE(empty.texture);
    EXPECT_EQ(empty.size, engine::Size(0, 0));
    // Empty text takes its size from the dimensions when they are given, and is 0 by 0 otherwise.
    TextStyle boxed = style();
    boxed.dimensions = {50, 20};
    EXPECT_EQ(fonts.render("", boxed).size, engine::Size(50, 20));

    // Both captures have to start before the render, or the failed lookup would go unrecorded.
    trace_.startCapture();
    engine::LogCapture logs;
    TextStyle missing = style();
    missing.fontFile = "fonts/NoSuchFont.ttf";
    TextImage none = fonts.render("Hello", missing);
    EXPECT_FALSE(none.texture);
    EXPECT_EQ(trace_.capturedOfKind("missing").size(), 1u);
    EXPECT_TRUE(logs.contains("NoSuchFont.ttf"));

    // U+E000 is not in the font: its box is drawn and the text still renders.
    TextImage withGap = fonts.render("A\xee\x80\x80" "B", style());
    // The literal above is split before B because B is a hex digit and would be read as part of
    // the \x80 escape.
    ASSERT_TRUE(withGap.texture);
    // The missing glyph's box takes up width, so the text is wider than plain "AB".
    EXPECT_GT(withGap.size.width, fonts.render("AB", style()).size.width);
    EXPECT_TRUE(logs.contains("no glyph for U+E000"));
    EXPECT_TRUE(fonts.render("\xff\xfe broken utf-8", style()).texture);
}

TEST(Utf8Test, MalformedSequencesBecomeReplacementCharacters) {
    struct Case {
        const char* bytes;
        std::u32string expected;
    };
    // Each byte of a malformed sequence becomes its own U+FFFD. C0 AF would decode to 2F, which
    // fits in one byte; ED A0 80 gives D800, a surrogate; F4 90 80 80 gives 110000, one past the
    // last code point.
    const Case cases[] = {
        {"abc", U"abc"},
        {"\xc3\xa9", U"\u00e9"},
        {"\xe2\x82\xac", U"\u20ac"},
        {"\xf0\x9f\x92\x8e", U"\U0001F48E"},
        {"\xff", U"\ufffd"},
        {"\xc0\xaf", U"\ufffd\ufffd"},       // overlong
        {"\xe2\x82", U"\ufffd\ufffd"},       // cut short
        {"\xed\xa0\x80", U"\ufffd\ufffd\ufffd"},  // surrogate
        {"\xf4\x90\x80\x80", U"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(engine::decodeUtf8(c.bytes), c.expected) << c.bytes;
}

}  // namespace
