// What the GL ES canvas does beyond drawing the goldens (CanvasTest runs those on it):
// batching, texture uploads and their release, context loss in the middle of a sequence of
// frames, and its target stretched over a surface by the presenter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/gles/GlesCanvas.h"
#include "engine/render/gles/GlesFramePresenter.h"
#include "engine/render/gles/GlesOffscreenContext.h"
#include "engine/render/pixman/PixmanCanvas.h"
#include "engine/runtime/Engine.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

using engine::Affine;
using engine::BlendFunc;
using engine::DrawItem;
using engine::GlesCanvas;
using engine::Image;
using engine::RefPtr;
using engine::Texture;

const engine::Size kDesign = engine::EngineConfig{}.designSize;

Affine at(float x, float y) { return {1, 0, 0, 1, x, y}; }
Affine turned(float x, float y, float degrees, float scale) {
    const float r = engine::degreesToRadians(degrees);
    return {scale * std::cos(r), scale * std::sin(r), -scale * std::sin(r), scale * std::cos(r), x, y};
}

class GlesCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!gl.open(64, 64, &why)) GTEST_SKIP() << "no GL ES context: " << why;
    }
    void TearDown() override {
        if (gl.isOpen()) canvas.release();
    }

    // A frame like a scene's: a backdrop, an atlas's pieces, particles added on top, a fade.
    void drawScene(engine::Canvas& c) {
        c.beginFrame({0, 0, 0, 1});
        c.draw(DrawItem::fromTexture(board, {2.5f, 0, 0, 3.75f, 0, 0}));
        for (int i = 0; i < 6; ++i) {
            DrawItem piece = DrawItem::fromTexture(atlas, turned(100.0f + i * 80, 500, i * 15.0f, 1.2f));
            piece.source = {(i % 2) * 32, 0, 32, 48};
            c.draw(piece);
        }
        for (int i = 0; i < 40; ++i) {
            DrawItem p = DrawItem::fromTexture(dot, turned(40.0f + i * 14, 200.0f + (i % 7) * 30, i * 9.0f, 0.8f));
            p.color = {1, 0.6f, 0.2f, 0.7f};
            p.blend = BlendFunc::additive();
            c.draw(p);
        }
        c.drawBlackOverlay(0.25f);
        c.endFrame();
    }

    engine::GlesOffscreenContext gl;
    GlesCanvas canvas{kDesign};
    RefPtr<Texture> board = Texture::create(rendertest::checker(256, 256, 16));
    RefPtr<Texture> atlas = Texture::create(rendertest::gradientImage(64, 48));
    RefPtr<Texture> dot = Texture::create(rendertest::softDot(32));
};

TEST_F(GlesCanvasTest, ATypicalFrameTakesOneDrawCallPerRunOfTextureAndBlend) {
    drawScene(canvas);
    // Backdrop, the atlas's six pieces, the forty particles, the fade.
    EXPECT_EQ(canvas.stats().drawCalls, 4u);
    EXPECT_EQ(canvas.stats().drawn, 47u);
    EXPECT_EQ(canvas.stats().textureUploads, 3u);

    // Alternating textures or blend pairs break the runs.
    canvas.beginFrame({0, 0, 0, 1});
    for (int i = 0; i < 4; ++i) canvas.draw(DrawItem::fromTexture(i % 2 ? dot : atlas, at(10.0f * i, 10)));
    DrawItem glow = DrawItem::fromTexture(dot, at(50, 50));
    glow.blend = BlendFunc::additive();
    canvas.draw(glow);
    canvas.endFrame();
    EXPECT_EQ(canvas.stats().drawCalls, 5u);
}

TEST_F(GlesCanvasTest, TexturesGoUpOnceAndAreDeletedWhenTheyDie) {
    drawScene(canvas);
    EXPECT_EQ(canvas.stats().textureUploads, 3u);
    drawScene(canvas);
    EXPECT_EQ(canvas.stats().textureUploads, 0u) << "steady state uploads nothing";
    EXPECT_EQ(canvas.stats().texturesHeld, 3u);

    // A texture nobody holds any more (dropped by the cache, its sprite gone) is deleted at
    // the next frame; one still held stays.
    RefPtr<Texture> passing = Texture::create(rendertest::softDot(8));
    canvas.beginFrame({0, 0, 0, 1});
    canvas.draw(DrawItem::fromTexture(passing, at(5, 5)));
    canvas.endFrame();
    EXPECT_EQ(canvas.stats().texturesHeld, 4u);
    passing.reset();
    canvas.beginFrame({0, 0, 0, 1});
    canvas.endFrame();
    EXPECT_EQ(canvas.stats().texturesHeld, 3u);
}

TEST_F(GlesCanvasTest, DrawingGoesOnAfterTheContextIsLostMidSequence) {
    engine::PixmanCanvas software(kDesign);
    drawScene(software);
    const Image expected = *software.framebuffer();
    std::vector<size_t> uploads;
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (frame == 3) {
            // The host destroys the surface and its context, then makes new ones.
            gl.close();
            canvas.contextLost();
            std::string why;
            ASSERT_TRUE(gl.open(64, 64, &why)) << why;
        }
        drawScene(canvas);
        uploads.push_back(canvas.stats().textureUploads);
        const rendertest::Difference d = rendertest::compare(*canvas.framebuffer(), expected, 16);
        EXPECT_LE(d.overTolerance, expected.pixels.size() / 4 / 100) << "largest difference " << d.maxChannel;
    }
    EXPECT_EQ(uploads, (std::vector<size_t>{3, 0, 0, 3, 0, 0})) << "every texture goes up again once";
}

TEST_F(GlesCanvasTest, ThePresenterStretchesTheTargetTheRightWayUp) {
    drawScene(canvas);
    const Image frame = *canvas.framebuffer();
    engine::GlesOffscreenContext surface;
    std::string why;
    ASSERT_TRUE(surface.open(1080, 1920, &why)) << why;
    // The surface's context is another one: the canvas's objects are not in it.
    canvas.contextLost();
    drawScene(canvas);
    ASSERT_TRUE(surface.makeCurrent());
    engine::GlesFramePresenter presenter;
    ASSERT_TRUE(presenter.presentTexture(canvas.targetTexture(), 1080, 1920));
    const Image shown = surface.readPixels();
    presenter.release();
    // Against the readback stretched in software, as the presenter's own test compares it.
    engine::PixmanCanvas stretch({1080, 1920});
    stretch.beginFrame({0, 0, 0, 1});
    stretch.draw(DrawItem::fromTexture(Texture::create(frame), {1080.0f / 640, 0, 0, 2, 0, 0}));
    EXPECT_EQ(rendertest::compare(shown, *stretch.framebuffer(), 3).overTolerance, 0u);
}

}  // namespace
