// The stretch of a finished frame over a surface of another size: against bilinear filtering
// worked out exactly (edge pixels repeated), the border keeping its colour, the row padding
// left alone, and the sizes it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/render/Image.h"
#include "engine/render/pixman/Blit.h"
#include "engine/render/pixman/Stretch.h"

namespace {

using engine::Image;

// The largest step of any channel from exact bilinear filtering, on noise (neighbours up to
// 255 apart): the 7-bit weights move a value by up to 2, the rounding after each pass by 1.
constexpr int kTolerance = 3;

// Exact bilinear value of channel `ch` at surface pixel (x, y).
double exact(const Image& f, int dw, int dh, int x, int y, int ch) {
    auto axis = [](int i, int src, int dst, int& a, int& b, double& t) {
        double p = (i + 0.5) * src / dst - 0.5;
        p = std::clamp(p, 0.0, static_cast<double>(src - 1));
        a = static_cast<int>(std::floor(p));
        b = std::min(a + 1, src - 1);
        t = p - a;
    };
    int x0, x1, y0, y1;
    double tx, ty;
    axis(x, f.width, dw, x0, x1, tx);
    axis(y, f.height, dh, y0, y1, ty);
    auto at = [&](int px, int py) { return static_cast<double>(f.at(px, py)[ch]); };
    return (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) + (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
}

Image randomFrame(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    Image f = Image::blank(w, h);
    for (size_t i = 0; i < f.pixels.size(); i += 4) {
        const unsigned a = rng() % 256;
        for (int c = 0; c < 3; ++c) f.pixels[i + c] = static_cast<uint8_t>(rng() % (a + 1));
        f.pixels[i + 3] = static_cast<uint8_t>(a);
    }
    return f;
}

TEST(StretchTest, EveryPathStaysWithinThreeStepsOfExactBilinear) {
    struct Case {
        int sw, sh, dw, dh;
    };
    // The phone's surface, a tablet's, a surface of odd size, and shrinking.
    const Case cases[] = {{640, 960, 1080, 1920}, {640, 960, 1536, 2048}, {57, 31, 211, 97}, {40, 30, 23, 17}};
    const engine::raster::KernelPath usual = engine::raster::kernelPath();
    for (engine::raster::KernelPath path : engine::raster::availableKernelPaths()) {
        ASSERT_TRUE(engine::raster::setKernelPath(path));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(engine::raster::kernelPathName(path)) + ": " + std::to_string(c.dw) + "x" +
                         std::to_string(c.dh));
            const Image frame = randomFrame(c.sw, c.sh, static_cast<uint32_t>(c.dw));
            std::vector<uint8_t> surface(static_cast<size_t>(c.dw) * 4 * c.dh);
            ASSERT_TRUE(engine::stretchFrame(frame, surface.data(), c.dw, c.dh, static_cast<size_t>(c.dw) * 4));
            int worst = 0;
            // Every row near the edges, and a spread of rows inside.
            for (int y = 0; y < c.dh; y += (y < 4 || y > c.dh - 5) ? 1 : 7)
                for (int x = 0; x < c.dw; ++x)
                    for (int ch = 0; ch < 4; ++ch) {
                        const int got = surface[(static_cast<size_t>(y) * c.dw + x) * 4 + ch];
                        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(got - exact(frame, c.dw, c.dh, x, y, ch)))));
                    }
            EXPECT_LE(worst, kTolerance);
        }
    }
    engine::raster::setKernelPath(usual);
}

TEST(StretchTest, TheBorderKeepsItsColourAndThePaddingIsLeftAlone) {
    // A frame with a red left column and a blue bottom row, on a uniform green inside.
    Image frame = Image::blank(16, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = frame.row(y) + x * 4;
            p[0] = x == 0 ? 255 : 0;
            p[1] = x == 0 || y == 11 ? 0 : 255;
            p[2] = y == 11 && x != 0 ? 255 : 0;
            p[3] = 255;
        }
    const int dw = 100, dh = 90;
    const size_t stride = dw * 4 + 12;
    std::vector<uint8_t> surface(stride * dh, 0xAB);
    ASSERT_TRUE(engine::stretchFrame(frame, surface.data(), dw, dh, stride));
    for (int y = 0; y < dh - 8; ++y) {
        // The red column covers the first three surface columns before any blending starts.
        const uint8_t* left = surface.data() + y * stride;
        EXPECT_EQ(left[0], 255) << "row " << y;
        EXPECT_EQ(left[1], 0) << "row " << y;
        for (int pad = dw * 4; pad < static_cast<int>(stride); ++pad) ASSERT_EQ(left[pad], 0xAB) << "row " << y;
    }
    const uint8_t* bottom = surface.data() + (dh - 1) * stride + (dw / 2) * 4;
    EXPECT_EQ(bottom[2], 255);
    EXPECT_EQ(bottom[1], 0);
}

TEST(StretchTest, RefusesSizesItCannotWriteAndLeavesTheMemoryAlone) {
    const Image frame = randomFrame(8, 8, 1);
    std::vector<uint8_t> surface(64 * 64 * 4, 0x5C);
    struct Case {
        const char* what;
        int w, h;
        size_t stride;
    };
    const Case cases[] = {{"zero width", 0, 8, 64 * 4},        {"negative height", 8, -1, 64 * 4},
                          {"stride shorter than a row", 64, 8, 63 * 4}, {"stride not whole pixels", 8, 8, 8 * 4 + 2},
                          {"side over 2^20", (1 << 20) + 1, 1, ((1u << 20) + 1) * 4}};
    for (const Case& c : cases) {
        EXPECT_FALSE(engine::stretchFrame(frame, surface.data(), c.w, c.h, c.stride)) << c.what;
    }
    EXPECT_FALSE(engine::stretchFrame(Image{}, surface.data(), 8, 8, 8 * 4)) << "empty frame";
    EXPECT_TRUE(std::all_of(surface.begin(), surface.end(), [](uint8_t b) { return b == 0x5C; }));
}

}  // namespace
