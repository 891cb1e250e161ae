/*
 * Draws small scenes through the software and GL ES canvases, then reads the framebuffer back and
 * compares it with stored images or with values worked out here. The parameterised fixture picks
 * the backend, selects its kernel path and puts the previous path back afterwards, so the same
 * cases run on each. A frame goes from beginFrame through the draws and an optional overlay to the
 * reading of pixels and counters. Items are placed in design points with y up, while framebuffer
 * rows run down, so expected rows are counted from the frame height. Further tests cover the
 * software quad cache, the skipped clear and a canvas without pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/FileSystem.h"
#include "engine/render/FontCache.h"
#include "engine/render/gles/GlesCanvas.h"
#include "engine/render/gles/GlesOffscreenContext.h"
#include "engine/render/none/NullCanvas.h"
#include "engine/render/pixman/Blit.h"
#include "engine/render/pixman/PixmanCanvas.h"
#include "engine/runtime/Engine.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

using engine::Affine;
using engine::BlendFactor;
using engine::BlendFunc;
using engine::DrawItem;
using engine::Image;
using engine::PixmanCanvas;
using engine::RefPtr;
using engine::Texture;

// The frame every canvas here draws: the engine's design size.
const int kDesignWidth = static_cast<int>(engine::EngineConfig{}.designSize.width);
const int kDesignHeight = static_cast<int>(engine::EngineConfig{}.designSize.height);

// Goldens are compared per channel within this tolerance: rounding in resampling may
// move a value by a step or two between library versions, never a visible amount.
constexpr int kGoldenTolerance = 3;

// Places a w x h item with its centre at `centre` (design points), rotated
// counter-clockwise by `degrees` and scaled by (sx, sy).
Affine placed(engine::Vec2 centre, float w, float h, float degrees = 0, float sx = 1, float sy = 1) {
    float r = engine::degreesToRadians(degrees);
    float c = std::cos(r), s = std::sin(r);
    Affine toCentre{1, 0, 0, 1, -w / 2, -h / 2};
    Affine scale{sx, 0, 0, sy, 0, 0};
    Affine rotate{c, s, -s, c, 0, 0};
    Affine move{1, 0, 0, 1, centre.x, centre.y};
    // The product works from right to left. The item's middle is first brought to the origin, so
    // that it scales and turns about its centre, and scaling before turning keeps sx and sy on the
    // item's own axes. For a 64 x 48 item scaled by (1.5, 0.8), the corner (0, 0) goes to (-32,
    // -24), then to (-48, -19.2), and is then turned and moved.
    return move * rotate * scale * toCentre;
}

// Without scale or rotation, (x, y) is where the item's bottom left corner goes, not its centre as
// in placed.
Affine at(float x, float y) { return {1, 0, 0, 1, x, y}; }

DrawItem itemOf(const RefPtr<Texture>& t, const Affine& m) { return DrawItem::fromTexture(t, m); }

// The golden region: design points (0, 0) to (256, 256), i.e. the framebuffer's bottom left.
Image region(const engine::Canvas& canvas) {
    // crop counts rows from the top, so the lowest 256 rows of a 960-row frame start at row 704.
    return rendertest::crop(*canvas.framebuffer(), 0, kDesignHeight - 256, 256, 256);
}

// Pictures shared by the canvas tests. gtest builds a new fixture object for each test, so a test
// may rely on textures that no earlier test has drawn.
class CanvasTest : public ::testing::Test {
protected:
    RefPtr<Texture> gradient = Texture::create(rendertest::gradientImage(64, 48));
    RefPtr<Texture> bigGradient = Texture::create(rendertest::gradientImage(120, 90));
    RefPtr<Texture> dot = Texture::create(rendertest::softDot(32));
    RefPtr<Texture> board = Texture::create(rendertest::checker(256, 256, 16));
    const engine::Color4F slate{0.25f, 0.25f, 0.3f, 1};
};

// What the software canvas alone does (its quad cache).
class SoftwareCanvasTest : public CanvasTest {
protected:
    PixmanCanvas canvas{engine::EngineConfig{}.designSize};
};

// A canvas to draw with: the software one on one of the instruction sets its blending and
// resampling loops can use, or the GL ES one in an offscreen context.
struct Backend {
    bool gles = false;
    engine::raster::KernelPath path = engine::raster::KernelPath::Portable;
};

// The software entries depend on the machine, since only the kernel paths it reports are listed.
// The GL entry keeps the default path, which neither SetUp nor backendName reads when gles is set.
std::vector<Backend> everyBackend() {
    std::vector<Backend> all;
    for (engine::raster::KernelPath path : engine::raster::availableKernelPaths()) all.push_back({false, path});
    all.push_back({true});
    return all;
}

// gtest adds this to the test's name and needs it to be unique within the suite, so the software
// entries are told apart by their kernel path.
std::string backendName(const ::testing::TestParamInfo<Backend>& param) {
    return param.param.gles ? "gles" : engine::raster::kernelPathName(param.param.path);
}

// The same cases on every canvas. The GL canvas filters in the GPU's own precision and
// places the smoothed outline of a turned item by its own rasteriser, so against the
// software canvas's goldens it is held to a share of pixels rather than to every pixel.
class CanvasEveryBackendTest : public CanvasTest, public ::testing::WithParamInterface<Backend> {
protected:
    // A machine without GL ES skips the GL cases, whereas a kernel path that was listed as
    // available but cannot be selected is a failure.
    void SetUp() override {
        if (GetParam().gles) {
            if (!glReady_) GTEST_SKIP() << "no GL ES context: " << glWhy_;
        } else {
            ASSERT_TRUE(engine::raster::setKernelPath(GetParam().path));
        }
    }
    void TearDown() override {
        engine::raster::setKernelPath(usual_);
        // gtest calls TearDown even when SetUp has skipped the test, so glReady_ is asked again:
        // without a context there are no GL objects to release. The context member is still alive
        // at this point, as release needs.
        if (GetParam().gles && glReady_) gles_->release();
    }

    // Items drawn and skipped in the current frame.
    size_t drawn() const { return gles_ ? gles_->stats().drawn : software_->stats().drawn; }
    size_t skipped() const { return gles_ ? gles_->stats().skipped : software_->stats().skipped; }

    // Each backend has its own measure: tolerance counts only for the software canvas, onGles only
    // for the GL one. Both read the same golden, so a new golden must suit both.
    void expectGolden(const std::string& name, int tolerance,
                      const rendertest::Closeness& onGles = rendertest::kGlesCloseness) {
        Image shot = region(canvas);
        if (!GetParam().gles) {
            rendertest::expectMatchesGolden(name, shot, tolerance);
            return;
        }
        rendertest::expectNearGolden(name, shot, onGles);
    }

private:
    // The order of these members matters, as they are initialised from top to bottom. usual_ must
    // read the path before SetUp changes it, gl_ and glWhy_ must exist before glReady_ opens the
    // context with them, and the canvas reference at the end needs both pointers set. Destruction
    // runs the other way, so gles_ goes while gl_ still exists.
    const engine::raster::KernelPath usual_ = engine::raster::kernelPath();
    engine::GlesOffscreenContext gl_;
    std::string glWhy_;
    // The && keeps software cases from opening a context at all.
    const bool glReady_ = GetParam().gles && gl_.open(kDesignWidth, kDesignHeight, &glWhy_);
    std::unique_ptr<PixmanCanvas> software_ =
        GetParam().gles ? nullptr : std::make_unique<PixmanCanvas>(engine::EngineConfig{}.designSize);
    // This is built even when the context could not be opened; SetUp then skips the test before
    // anything is drawn with it.
    std::unique_ptr<engine::GlesCanvas> gles_ =
        GetParam().gles ? std::make_unique<engine::GlesCanvas>(engine::EngineConfig{}.designSize) : nullptr;

protected:
    // Exactly one of the two pointers is set, and gles_ decides which. The cast gives both
    // branches a common type, which two unrelated pointees would not have.
    engine::Canvas& canvas = gles_ ? static_cast<engine::Canvas&>(*gles_) : *software_;
};

INSTANTIATE_TEST_SUITE_P(EveryBackend, CanvasEveryBackendTest, ::testing::ValuesIn(everyBackend()), backendName);

TEST_P(CanvasEveryBackendTest, GoldenRotatedAndScaledSprites) {
    canvas.beginFrame(slate);
    canvas.draw(itemOf(gradient, placed({70, 180}, 64, 48, 30, 1.5f, 0.8f)));         // small: cached resample
    canvas.draw(itemOf(bigGradient, placed({140, 90}, 120, 90, -20, 1.6f, 1.2f)));    // large: direct resample
    canvas.draw(itemOf(gradient, placed({200, 200}, 64, 48, 180)));                   // upside down
    expectGolden("rotated_scaled", kGoldenTolerance);
}

TEST_P(CanvasEveryBackendTest, GoldenOpacity) {
    canvas.beginFrame(slate);
    // The board lies under the translucent items, so the golden also holds what shows through
    // them.
    canvas.draw(itemOf(board, at(0, 0)));
    DrawItem half = itemOf(bigGradient, placed({90, 160}, 120, 90));
    half.opacity = 0.5f;
    DrawItem quarter = itemOf(bigGradient, placed({160, 80}, 120, 90, 15, 1.3f, 1.3f));
    quarter.opacity = 0.25f;
    canvas.draw(half);
    canvas.draw(quarter);
    expectGolden("opacity", kGoldenTolerance);
}

TEST_P(CanvasEveryBackendTest, GoldenTint) {
    canvas.beginFrame(slate);
    canvas.draw(itemOf(board, at(0, 0)));
    DrawItem orange = itemOf(bigGradient, placed({80, 180}, 120, 90));
    orange.tint = {255, 128, 0};
    // This item joins tint, opacity, scale and a turn, so the golden fixes how they act together
    // and not only one by one.
    DrawItem blueTurned = itemOf(bigGradient, placed({150, 80}, 120, 90, 40, 1.2f, 1.2f));
    blueTurned.tint = {60, 120, 255};
    blueTurned.opacity = 0.8f;
    canvas.draw(orange);
    canvas.draw(blueTurned);
    expectGolden("tint", kGoldenTolerance);
}

TEST_P(CanvasEveryBackendTest, GoldenAdditiveParticles) {
    canvas.beginFrame({0.05f, 0.05f, 0.1f, 1});
    // The particles must be the same on each target, or the golden would not fit, and the standard
    // library's distributions may differ between implementations. Unsigned overflow wraps by
    // definition, so the sequence is fixed. Dropping the low 8 bits leaves 24, which a float holds
    // exactly, and dividing by 2^24 = 16777216 gives a value from 0 up to but not including 1.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 60; ++i) {
        // One draw per statement: the order in which a call's arguments are evaluated is
        // left to the compiler, and differs between targets.
        const float size = 16 + next() * 54;
        const float degrees = next() * 360;
        const float x = 20 + next() * 216;
        const float y = 20 + next() * 216;
        DrawItem p = itemOf(dot, placed({x, y}, 32, 32, degrees, size / 32, size / 32));
        // Several next() calls are fine here, because the elements of a braced list are evaluated
        // from left to right. Adding or moving a call changes each value after it, and with them
        // the golden.
        p.color = {0.4f + next() * 0.6f, 0.2f + next() * 0.5f, next(), 0.5f + next() * 0.5f};
        p.blend = BlendFunc::additive();
        canvas.draw(p);
    }
    // Pictures that are not round keep their rotation.
    RefPtr<Texture> chip = Texture::create(rendertest::gradientImage(24, 24));
    for (int i = 0; i < 8; ++i) {
        // The eight chips stand at x 30 to 226 and turn in steps of 22.5 degrees, from 0 to 157.5.
        DrawItem p = itemOf(chip, placed({30 + i * 28.0f, 230}, 24, 24, i * 22.5f, 1.2f, 1.2f));
        p.blend = BlendFunc::additive();
        canvas.draw(p);
    }
    // The blend stays as fromTexture sets it, so the golden also covers a change of blend pair
    // after additive items.
    DrawItem plain = itemOf(dot, placed({128, 128}, 32, 32, 0, 2, 2));
    plain.color = {0.2f, 1, 0.4f, 0.8f};
    canvas.draw(plain);
    expectGolden("additive", kGoldenTolerance, rendertest::kGlesAdditiveCloseness);
}

TEST_P(CanvasEveryBackendTest, GoldenTextImage) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!engine::fileExists(font)) GTEST_SKIP() << "needs fonts-dejavu-core";
    engine::FileSystem files;
    engine::FontCache fonts(files);
    engine::TextStyle style;
    style.fontFile = font;
    style.size = 40;
    style.color = {255, 230, 40, 255};
    style.hAlign = engine::TextHAlign::Center;
    engine::TextImage text = fonts.render("Sparkle\nAtelier", style);
    ASSERT_TRUE(text.texture);
    canvas.beginFrame(slate);
    canvas.draw(itemOf(board, at(0, 0)));
    canvas.draw(itemOf(text.texture, placed({128, 170}, text.size.width, text.size.height)));
    // The same texture is drawn again, smaller, turned and tinted; its own colour was already
    // fixed when the text was rendered.
    DrawItem small = itemOf(text.texture, placed({128, 60}, text.size.width, text.size.height, 10, 0.6f, 0.6f));
    small.tint = {255, 80, 80};
    canvas.draw(small);
    // Glyph rasterisation may differ slightly between FreeType releases.
    expectGolden("text", 24);
}

TEST_P(CanvasEveryBackendTest, GoldenBlackOverlayAtHalf) {
    canvas.beginFrame(slate);
    canvas.draw(itemOf(board, at(0, 0)));
    canvas.draw(itemOf(bigGradient, placed({128, 128}, 120, 90, 10)));
    canvas.drawBlackOverlay(0.5f);
    expectGolden("overlay_half", kGoldenTolerance);
    // Opaque pixels end at half their value, and the top of the frame too.
    const uint8_t* corner = canvas.framebuffer()->at(600, 10);
    EXPECT_NEAR(corner[0], 32, 1);
    EXPECT_EQ(corner[3], 255);
}

TEST_P(CanvasEveryBackendTest, UntransformedItemsArePixelExactAndFlippedToDesignSpace) {
    RefPtr<Texture> odd = Texture::create(rendertest::gradientImage(37, 23));
    canvas.beginFrame({0, 0, 0, 0});
    canvas.draw(itemOf(odd, at(10.3f, 20.6f)));  // snaps to whole pixels
    // Design y 20.6 .. 43.6 is framebuffer rows 916 .. 939 (y down).
    Image drawn = rendertest::crop(*canvas.framebuffer(), 10, 916, 37, 23);
    EXPECT_EQ(rendertest::compare(drawn, odd->image(), 0).overTolerance, 0u);

    // A source rectangle draws only that part, its bottom left at the item's origin.
    canvas.beginFrame({0, 0, 0, 0});
    DrawItem part = itemOf(odd, at(0, 0));
    // The rectangle is x, y, width and height in texels, with y counted from the top of the image
    // as in the crop below. Its 6 rows land on framebuffer rows 954 to 959.
    part.source = {8, 4, 10, 6};
    canvas.draw(part);
    Image corner = rendertest::crop(*canvas.framebuffer(), 0, kDesignHeight - 6, 10, 6);
    EXPECT_EQ(rendertest::compare(corner, rendertest::crop(odd->image(), 8, 4, 10, 6), 0).overTolerance, 0u);
    EXPECT_EQ(canvas.framebuffer()->at(10, kDesignHeight - 1)[3], 0) << "nothing right of the part";
}

TEST_P(CanvasEveryBackendTest, APictureScaledToFillTheFrameLeavesNoBorder) {
    // Half-size backgrounds stretched over the frame, upright and turned a quarter round:
    // the edge texels reach the frame's edge, so no pixel keeps the clear colour.
    RefPtr<Texture> upright = Texture::create(rendertest::checker(320, 480, 10));
    RefPtr<Texture> lying = Texture::create(rendertest::checker(480, 320, 10));
    // At scale 2 about (320, 480), the upright picture covers 0 to 640 by 0 to 960. The lying one
    // has its sides swapped, and the quarter turn swaps them back to the same area.
    const DrawItem items[] = {itemOf(upright, placed({320, 480}, 320, 480, 0, 2, 2)),
                              itemOf(lying, placed({320, 480}, 480, 320, 90, 2, 2))};
    for (const DrawItem& item : items) {
        canvas.beginFrame({0, 0, 0, 0});
        canvas.draw(item);
        const Image& fb = *canvas.framebuffer();
        // The clear is transparent, so an alpha below 255 means that an edge pixel was missed or
        // only partly covered. The two outermost rows and columns on each side are checked.
        for (int y = 0; y < kDesignHeight; ++y)
            for (int x : {0, 1, kDesignWidth - 2, kDesignWidth - 1})
                ASSERT_EQ(fb.at(x, y)[3], 255) << x << "," << y;
        for (int x = 0; x < kDesignWidth; ++x)
            for (int y : {0, 1, kDesignHeight - 2, kDesignHeight - 1})
                ASSERT_EQ(fb.at(x, y)[3], 255) << x << "," << y;
    }
}

TEST_P(CanvasEveryBackendTest, TinyTexturesBlownUpAndTurnedStayInsideTheirPixels) {
    // Under the address sanitizer this also shows that no tap reads outside the texture.
    struct Case {
        int w, h;
        float scale, degrees;
    };
    const Case cases[] = {{1, 1, 60, 0}, {1, 1, 60, 33}, {3, 1, 40, 33}, {1, 3, 40, -70}, {2, 2, 50, 45},
                          {5, 4, 0.3f, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.degrees));
        Image red = Image::blank(c.w, c.h);
        for (size_t i = 0; i < red.pixels.size(); i += 4) red.pixels[i] = red.pixels[i + 3] = 255;
        RefPtr<Texture> t = Texture::create(red);
        canvas.beginFrame({0, 0, 0, 0});
        canvas.draw(itemOf(t, placed({320, 480}, static_cast<float>(c.w), static_cast<float>(c.h), c.degrees,
                                     c.scale, c.scale)));
        EXPECT_EQ(drawn(), 1u);
        const uint8_t* centre = canvas.framebuffer()->at(320, 480);
        // Only enlarged pictures surely cover the centre pixel in full. The 5 x 4 case at 0.3 is
        // just 1.5 by 1.2 pixels, so its centre may be a mix with the clear.
        if (c.scale > 1) {
            EXPECT_EQ(centre[0], 255);
            EXPECT_EQ(centre[3], 255);
        }
        // Neither the texture nor the clear has any green, so green in the frame could only come
        // from somewhere else. A grid of every seventh pixel each way is sampled.
        for (int y = 0; y < kDesignHeight; y += 7)
            for (int x = 0; x < kDesignWidth; x += 7) ASSERT_EQ(canvas.framebuffer()->at(x, y)[1], 0);
    }
}

TEST_P(CanvasEveryBackendTest, InvisibleItemsAreSkippedBeforeAnyPixelWork) {
    struct Case {
        const char* what;
        DrawItem item;
    };
    DrawItem offRight = itemOf(gradient, at(700, 100));
    // Turned by 30 degrees, the 240 x 180 picture reaches 120 * 0.5 + 90 * 0.87, about 138, above
    // its centre. Its top is thus near y -62, still below the frame.
    DrawItem belowRotated = itemOf(bigGradient, placed({300, -200}, 120, 90, 30, 2, 2));
    DrawItem transparent = itemOf(gradient, at(100, 100));
    transparent.opacity = 0;
    DrawItem clearColour = itemOf(dot, at(100, 100));
    clearColour.color.a = 0;
    clearColour.blend = BlendFunc::additive();
    DrawItem noTexture;
    DrawItem zeroScale = itemOf(gradient, placed({100, 100}, 64, 48, 0, 0, 1));
    DrawItem outsideTexture = itemOf(gradient, at(100, 100));
    // The texture is 64 texels wide, so a source starting at 70 has nothing in common with it.
    outsideTexture.source = {70, 0, 10, 10};
    // Comparisons with NaN are false, so a test for lying outside the frame is not enough to catch
    // this one. The next item is finite, but its corners are far beyond what an int can hold.
    DrawItem notFinite = itemOf(gradient, placed({NAN, 100}, 64, 48));
    DrawItem absurdScale = itemOf(gradient, placed({100, 100}, 64, 48, 10, 1e30f, 1e30f));
    DrawItem hugeSource = itemOf(gradient, at(100, 100));
    // Left edge plus width is 4294966000, more than a 32-bit int holds, so a bounds check that
    // adds the two as ints would overflow.
    hugeSource.source = {2147483000, 0, 2147483000, 10};
    const Case cases[] = {{"off to the right", offRight},      {"rotated, below the frame", belowRotated},
                          {"opacity 0", transparent},           {"colour alpha 0", clearColour},
                          {"no texture", noTexture},            {"zero scale", zeroScale},
                          {"source outside texture", outsideTexture}, {"not finite", notFinite},
                          {"absurd scale", absurdScale},        {"source beyond int range", hugeSource}};
    canvas.beginFrame({0, 0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each item is measured against the count just before it, so a failure names the one that
        // was not skipped.
        size_t before = skipped();
        canvas.draw(c.item);
        EXPECT_EQ(skipped(), before + 1);
    }
    EXPECT_EQ(drawn(), 0u);
    for (uint8_t v : canvas.framebuffer()->pixels) ASSERT_EQ(v, 0);
}

TEST_P(CanvasEveryBackendTest, BlendPairsFollowTheirFactorsOnPremultipliedColour) {
    // Source (0, 100, 200, 200) premultiplied over destination (120, 60, 0, 200).
    Image one = Image::blank(1, 1);
    one.pixels = {0, 100, 200, 200};
    RefPtr<Texture> src = Texture::create(one);
    // The clear colour is given without its alpha multiplied in: 0.6 at alpha 200 is stored as
    // 120, and 0.3 as 60.
    const engine::Color4F dstColour{0.6f, 0.3f, 0.0f, 200 / 255.0f};
    struct Case {
        BlendFunc blend;
        std::array<int, 4> expected;
    };
    // Each result is source times the first factor plus destination times the second, capped at
    // 255. For normal, red is 0 + 120 * 55 / 255 = 26 and alpha is 200 + 200 * 55 / 255 = 243. The
    // SrcAlpha row expects the same because the source already holds its alpha; multiplying once
    // more would turn blue 200 into 157.
    const Case cases[] = {
        {BlendFunc::normal(), {26, 113, 200, 243}},                                          // over
        {{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha}, {26, 113, 200, 243}},       // same on premultiplied
        {BlendFunc::additive(), {120, 160, 200, 255}},                                       // saturating add
        {{BlendFactor::One, BlendFactor::Zero}, {0, 100, 200, 200}},                         // copy
        {{BlendFactor::Zero, BlendFactor::SrcAlpha}, {94, 47, 0, 157}},                      // keep dst inside src
        {{BlendFactor::DstAlpha, BlendFactor::Zero}, {0, 78, 157, 157}},                     // src inside dst
        {{BlendFactor::OneMinusDstAlpha, BlendFactor::One}, {120, 82, 43, 243}},             // under
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine::blendFactorName(c.blend.src)) + "," + engine::blendFactorName(c.blend.dst));
        canvas.beginFrame(dstColour);
        DrawItem item = itemOf(src, at(5, 5));
        item.blend = c.blend;
        canvas.draw(item);
        // A one-pixel item at design y 5 covers y 5 to 6, which is row 960 - 6 = 954.
        const uint8_t* p = canvas.framebuffer()->at(5, kDesignHeight - 6);
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(p[ch], c.expected[ch], 2) << "channel " << ch;
    }
    for (const char* name : {"zero", "one", "srcAlpha", "oneMinusSrcAlpha", "dstAlpha", "oneMinusDstAlpha"}) {
        auto factor = engine::blendFactorFromName(name);
        ASSERT_TRUE(factor) << name;
        EXPECT_STREQ(engine::blendFactorName(*factor), name);
    }
    // An unknown spelling gives an empty result rather than some default factor.
    EXPECT_FALSE(engine::blendFactorFromName("SRC_ALPHA"));
}

TEST_F(SoftwareCanvasTest, SmallResampledQuadsAreReusedAndMatchAFreshResample) {
    DrawItem p = itemOf(dot, placed({100.2f, 100.4f}, 32, 32, 25, 1.7f, 1.7f));
    p.color = {1, 0.5f, 0.2f, 0.9f};
    p.blend = BlendFunc::additive();
    canvas.beginFrame({0, 0, 0, 1});
    canvas.draw(p);
    // The window is centred on the dot: design y 100 is row 860, in the middle of rows 820 to 899.
    // The turned quad reaches about 36 pixels from its centre, so it fits in the 40 on each side.
    Image first = rendertest::crop(*canvas.framebuffer(), 60, 820, 80, 80);
    p.transform.tx += 200;  // same shape elsewhere: same cached quad
    canvas.draw(p);
    EXPECT_EQ(canvas.stats().cacheMisses, 1u);
    EXPECT_EQ(canvas.stats().cacheHits, 1u);
    // The window moves by the same 200 whole pixels as the item, so a reused quad must match with
    // no tolerance.
    Image second = rendertest::crop(*canvas.framebuffer(), 260, 820, 80, 80);
    EXPECT_EQ(rendertest::compare(first, second, 0).overTolerance, 0u);

    // With no room in the cache the quad is resampled on the spot, to the same picture
    // within rounding.
    PixmanCanvas uncached(engine::EngineConfig{}.designSize);
    uncached.setQuadCacheBudget(0);
    uncached.beginFrame({0, 0, 0, 1});
    p.transform.tx -= 200;
    uncached.draw(p);
    Image direct = rendertest::crop(*uncached.framebuffer(), 60, 820, 80, 80);
    // Up to 60 of the 80 x 80 = 6400 pixels may differ by more than 40, which leaves room for a
    // different rounding at the edge but not for a shifted picture.
    EXPECT_LE(rendertest::compare(first, direct, 40).overTolerance, 60u);
}

TEST_F(SoftwareCanvasTest, OnlyRoundPicturesShareOneResampleForEveryAngle) {
    // An eight-pointed star: the same at 45 degrees, not at 22.5.
    Image starImage = Image::blank(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            float dx = x - 15.5f, dy = y - 15.5f;
            // The reach is 15 at 0, 45 and 90 degrees and falls to 6 at 22.5. A roundness check
            // that tried only multiples of 45 degrees would take the star for a round picture and
            // lose its rotation.
            float reach = 6 + 9 * std::fabs(std::cos(4 * std::atan2(dy, dx)));
            uint8_t v = std::hypot(dx, dy) < reach ? 255 : 0;
            // All four channels get the same value, so each texel is opaque white or fully
            // transparent, both valid as premultiplied colour.
            std::fill_n(starImage.row(y) + x * 4, 4, v);
        }
    RefPtr<Texture> star = Texture::create(starImage);
    canvas.beginFrame({0, 0, 0, 1});
    canvas.draw(itemOf(dot, placed({60, 60}, 32, 32, 0, 1.5f, 1.5f)));
    canvas.draw(itemOf(dot, placed({160, 60}, 32, 32, 37, 1.5f, 1.5f)));
    EXPECT_EQ(canvas.stats().cacheMisses, 1u);
    EXPECT_EQ(canvas.stats().cacheHits, 1u);
    canvas.draw(itemOf(star, placed({60, 160}, 32, 32, 0, 1.5f, 1.5f)));
    canvas.draw(itemOf(star, placed({160, 160}, 32, 32, 22.5f, 1.5f, 1.5f)));
    // One miss is the dot's and two are the star's, one for each angle.
    EXPECT_EQ(canvas.stats().cacheMisses, 3u) << "the star keeps its rotation";
    // The turned dot is drawn around the same centre as the upright one.
    Image upright = rendertest::crop(*canvas.framebuffer(), 30, 870, 60, 60);
    Image turned = rendertest::crop(*canvas.framebuffer(), 130, 870, 60, 60);
    EXPECT_EQ(rendertest::compare(upright, turned, 0).overTolerance, 0u);
}

TEST_F(SoftwareCanvasTest, TheClearIsLeftOutOnlyUnderAnOpaqueCopyOfTheWholeFrame) {
    auto solid = [](int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        Image im = Image::blank(w, h);
        for (size_t i = 0; i < im.pixels.size(); i += 4) im.pixels[i] = r, im.pixels[i + 1] = g, im.pixels[i + 2] = b, im.pixels[i + 3] = 255;
        return im;
    };
    RefPtr<Texture> green = Texture::create(solid(kDesignWidth, kDesignHeight, 0, 255, 0));
    RefPtr<Texture> blue = Texture::create(solid(kDesignWidth, kDesignHeight, 0, 0, 255));
    Image holedImage = solid(kDesignWidth, kDesignHeight, 0, 0, 255);
    // This texel lands on framebuffer pixel (0, 0), where the red clear has to show through even
    // though the rest of the picture is opaque.
    std::fill_n(holedImage.pixels.data(), 4, 0);  // the top-left texel fully transparent
    RefPtr<Texture> holed = Texture::create(holedImage);
    RefPtr<Texture> narrow = Texture::create(solid(kDesignWidth - 1, kDesignHeight, 0, 0, 255));
    DrawItem faded = itemOf(blue, at(0, 0));
    faded.opacity = 0.5f;
    DrawItem added = itemOf(blue, at(0, 0));
    added.blend = BlendFunc::additive();
    struct Case {
        const char* what;
        std::vector<DrawItem> items;
        int x, y;                 // the framebuffer pixel to look at
        uint8_t expected[4];
    };
    // The first two rows meet all the conditions for leaving out the clear; the others each break
    // one, and red 255 or 128 in the result proves that the clear took place. At half opacity, red
    // and blue each end at 128. The last row has no item at all, yet the red must be there by the
    // end of the frame.
    const Case cases[] = {
        {"an opaque picture over the whole frame", {itemOf(blue, at(0, 0))}, 0, 0, {0, 0, 255, 255}},
        {"its last pixel", {itemOf(blue, at(0, 0))}, kDesignWidth - 1, kDesignHeight - 1, {0, 0, 255, 255}},
        {"one transparent texel", {itemOf(holed, at(0, 0))}, 0, 0, {255, 0, 0, 255}},
        {"one column short", {itemOf(narrow, at(0, 0))}, kDesignWidth - 1, 10, {255, 0, 0, 255}},
        {"moved one pixel right", {itemOf(blue, at(1, 0))}, 0, 10, {255, 0, 0, 255}},
        {"at half opacity", {faded}, 5, 5, {128, 0, 128, 255}},
        {"added", {added}, 5, 5, {255, 0, 255, 255}},
        {"nothing drawn", {}, 5, 5, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The frame before leaves green everywhere: a clear wrongly left out shows it.
        canvas.beginFrame({0, 0, 0, 1});
        canvas.draw(itemOf(green, at(0, 0)));
        canvas.endFrame();
        canvas.beginFrame({1, 0, 0, 1});
        for (const DrawItem& item : c.items) canvas.draw(item);
        canvas.endFrame();
        const uint8_t* p = canvas.framebuffer()->at(c.x, c.y);
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(p[ch], c.expected[ch], 1) << "channel " << ch;
    }
}

// The overlay darkens every pixel by exactly c * (255 - a) / 255, rounded, and raises alpha by
// a (a in 8 bits), on every kernel path: a rounding slip would shift the fade of every scene
// change; alpha beyond 1 is black, below 1/256 leaves the frame alone.
TEST_F(SoftwareCanvasTest, BlackOverlayDarkensEveryPixelByItsExactShare) {
    const engine::raster::KernelPath usual = engine::raster::kernelPath();
    for (engine::raster::KernelPath path : engine::raster::availableKernelPaths()) {
        ASSERT_TRUE(engine::raster::setKernelPath(path));
        for (float alpha : {0.001f, 0.1f, 0.5f, 0.999f, 1.0f, 3.0f}) {
            SCOPED_TRACE(std::string(engine::raster::kernelPathName(path)) + " alpha " + std::to_string(alpha));
            canvas.beginFrame({0.2f, 0.4f, 0.6f, 0.5f});
            canvas.draw(itemOf(bigGradient, at(3, 5)));
            canvas.draw(itemOf(dot, at(300, 400)));
            // This has to be a copy: a reference would follow the framebuffer through the overlay
            // and compare the result with itself.
            const Image before = *canvas.framebuffer();
            canvas.drawBlackOverlay(alpha);
            const Image& after = *canvas.framebuffer();
            // Alpha becomes 16 bits first and then keeps its upper 8: 0.5 gives 32768 and so 128,
            // 0.001 gives 0, and 0.999 already gives 255.
            const unsigned a = static_cast<unsigned>(std::lround(std::min(alpha, 1.0f) * 65535.0f)) >> 8;
            size_t wrong = 0;
            for (size_t i = 0; i < before.pixels.size(); ++i) {
                // Adding 128 and folding the high byte back in divides by 255 with rounding,
                // without a division. For a value of 200 and a = 128, t is 200 * 127 + 128 =
                // 25528, and (25528 + 99) >> 8 is 100, as 25400 / 255 = 99.6 rounds to. An opaque
                // alpha becomes 127 + 128 = 255.
                const unsigned t = before.pixels[i] * (255 - a) + 128;
                const unsigned expected = ((t + (t >> 8)) >> 8) + (i % 4 == 3 ? a : 0);
                wrong += after.pixels[i] != expected;
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
    // The kernel path outlives this test's canvas, so the earlier one is put back for the tests
    // that follow.
    engine::raster::setKernelPath(usual);
}

TEST(NullCanvasTest, RecordsTheItemsOfTheLastFrame) {
    engine::NullCanvas canvas(engine::EngineConfig{}.designSize, true);
    RefPtr<Texture> t = Texture::create(Image::blank(2, 2));
    canvas.beginFrame({1, 0, 0, 1});
    canvas.draw(DrawItem::fromTexture(t, at(1, 2)));
    canvas.draw(DrawItem::fromTexture(t, at(3, 4)));
    canvas.drawBlackOverlay(0.25f);
    // There are no pixels behind this canvas, so code that reads the framebuffer must be ready for
    // null.
    EXPECT_EQ(canvas.framebuffer(), nullptr);
    ASSERT_EQ(canvas.items().size(), 2u);
    EXPECT_EQ(canvas.items()[1].transform.tx, 3);
    EXPECT_EQ(canvas.items()[0].source, (engine::PixelRect{0, 0, 2, 2}));
    EXPECT_EQ(canvas.overlayAlpha(), 0.25f);
    // A new frame empties the list, so the recorded items have to be read before the next
    // beginFrame.
    canvas.beginFrame({0, 0, 0, 1});
    EXPECT_TRUE(canvas.items().empty());
}

}  // namespace
