// The offscreen GL ES context and the frame presenter: a design-size frame stretched over a
// phone-sized surface matches the software canvas's stretch of it, and presenting goes on
// after the context is lost and made again.

#include <gtest/gtest.h>

#include <string>

#include "engine/render/gles/GlesFramePresenter.h"
#include "engine/render/gles/GlesOffscreenContext.h"
#include "engine/render/pixman/PixmanCanvas.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

using engine::GlesFramePresenter;
using engine::GlesOffscreenContext;
using engine::Image;

constexpr int kFrameWidth = 640, kFrameHeight = 960;
constexpr int kSurfaceWidth = 1080, kSurfaceHeight = 1920;
// Both sides filter bilinearly at pixel centres with clamped edges; they differ only in the
// precision of the filter weights (GL's against the software canvas's 7 bits), which moves
// a channel by a step or two where neighbouring texels differ most.
constexpr int kStretchTolerance = 3;

// An opaque frame with smooth ramps and hard-edged blocks, so that both the filtering and
// the placement of every row and column show.
Image testFrame(int seed) {
    Image image = Image::blank(kFrameWidth, kFrameHeight);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
            uint8_t* p = image.row(y) + x * 4;
            p[0] = static_cast<uint8_t>((x * 255 / (kFrameWidth - 1) + seed) & 0xFF);
            p[1] = static_cast<uint8_t>(y * 255 / (kFrameHeight - 1));
            p[2] = ((x / 40 + y / 40 + seed) % 2) ? 230 : 20;
            p[3] = 255;
        }
    return image;
}

// The software canvas's stretch of `frame` over the whole surface.
Image softwareStretch(const Image& frame) {
    engine::PixmanCanvas canvas({static_cast<float>(kSurfaceWidth), static_cast<float>(kSurfaceHeight)});
    canvas.beginFrame({0, 0, 0, 1});
    const float sx = static_cast<float>(kSurfaceWidth) / frame.width;
    const float sy = static_cast<float>(kSurfaceHeight) / frame.height;
    canvas.draw(engine::DrawItem::fromTexture(engine::Texture::create(frame), {sx, 0, 0, sy, 0, 0}));
    return *canvas.framebuffer();
}

class GlesPresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!gl.open(kSurfaceWidth, kSurfaceHeight, &why)) {
#if defined(SPARKLE_UNDER_EMULATION)
            GTEST_SKIP() << "no GL ES context under emulation: " << why;
#else
            GTEST_SKIP() << "no GL ES context: " << why;
#endif
        }
    }

    void expectStretchOf(const Image& frame) {
        Image shown = gl.readPixels();
        ASSERT_EQ(shown.width, kSurfaceWidth);
        ASSERT_EQ(shown.height, kSurfaceHeight);
        rendertest::Difference d = rendertest::compare(shown, softwareStretch(frame), kStretchTolerance);
        EXPECT_EQ(d.overTolerance, 0u) << "largest channel difference " << d.maxChannel;
    }

    GlesOffscreenContext gl;
    GlesFramePresenter presenter;
};

TEST_F(GlesPresenterTest, StretchesTheFrameOverTheSurfaceLikeTheSoftwareCanvas) {
    const Image first = testFrame(0);
    ASSERT_TRUE(presenter.present(first, kSurfaceWidth, kSurfaceHeight));
    expectStretchOf(first);
    // The top left of the surface shows the frame's top left (rows are not flipped).
    const Image shown = gl.readPixels();
    EXPECT_EQ(shown.at(0, 0)[1], 0);
    EXPECT_EQ(shown.at(0, kSurfaceHeight - 1)[1], 255);

    // A frame of the same size reuses the texture and only updates it.
    const Image second = testFrame(7);
    ASSERT_TRUE(presenter.present(second, kSurfaceWidth, kSurfaceHeight));
    expectStretchOf(second);
    EXPECT_EQ(presenter.stats().fullUploads, 1u);
    EXPECT_EQ(presenter.stats().updates, 1u);
    presenter.release();
}

TEST_F(GlesPresenterTest, PresentsAgainAfterTheContextIsLostAndMadeAgain) {
    const Image frame = testFrame(3);
    ASSERT_TRUE(presenter.present(frame, kSurfaceWidth, kSurfaceHeight));
    // As when a phone's host destroys the surface on pause: the context and everything in
    // it go, and a new one comes later.
    gl.close();
    presenter.contextLost();
    std::string why;
    ASSERT_TRUE(gl.open(kSurfaceWidth, kSurfaceHeight, &why)) << why;
    ASSERT_TRUE(presenter.present(frame, kSurfaceWidth, kSurfaceHeight));
    expectStretchOf(frame);
    EXPECT_EQ(presenter.stats().fullUploads, 2u) << "the frame goes up again in full into the new context";
    presenter.release();
}

TEST_F(GlesPresenterTest, RefusesWhatItCannotShow) {
    EXPECT_FALSE(presenter.present(Image{}, kSurfaceWidth, kSurfaceHeight));
    EXPECT_FALSE(presenter.present(testFrame(0), 0, kSurfaceHeight));
    EXPECT_FALSE(presenter.presentTexture(0, kSurfaceWidth, kSurfaceHeight));
    presenter.release();

    GlesOffscreenContext other;
    std::string why;
    EXPECT_FALSE(other.open(0, 10, &why));
    EXPECT_NE(why.find("out of range"), std::string::npos) << why;
    EXPECT_FALSE(other.isOpen());
    EXPECT_TRUE(other.readPixels().empty());
}

}  // namespace
