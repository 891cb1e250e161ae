// The blending and resampling loops give the same bytes on every instruction set: each vector
// path is compared with the portable loops on random premultiplied pictures, at widths that
// leave every tail length after the 4- and 8-pixel steps, with runs of transparent and opaque
// pixels (the vector loops skip or copy those four at a time), the multipliers the canvas
// makes and turned, scaled and mirrored maps; a solid pixel over a block; the stretch onto a
// surface at several sizes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/render/pixman/Blit.h"
#include "engine/render/pixman/Resample.h"
#include "engine/render/pixman/Stretch.h"

namespace {

using engine::BlendFactor;
using engine::BlendFunc;
using engine::raster::KernelPath;
using engine::raster::Multiplier;

// Premultiplied RGBA8 (every colour channel at most its alpha) in runs of 1 to 9 pixels that
// are all transparent, all opaque or of any alpha.
std::vector<uint8_t> randomPremultiplied(std::mt19937& rng, size_t pixels) {
    std::vector<uint8_t> out(pixels * 4);
    size_t i = 0;
    while (i < pixels) {
        const unsigned kind = rng() % 3;
        for (size_t run = 1 + rng() % 9; run > 0 && i < pixels; --run, ++i) {
            const unsigned a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
            for (int c = 0; c < 3; ++c) out[i * 4 + c] = static_cast<uint8_t>(rng() % (a + 1));
            out[i * 4 + 3] = static_cast<uint8_t>(a);
        }
    }
    return out;
}

struct NamedMultiplier {
    const char* name;
    Multiplier m;
};

const std::vector<NamedMultiplier>& multipliers() {
    static const std::vector<NamedMultiplier> all = {
        {"identity", {}},
        {"opacity 0.6", engine::raster::multiplierFor({255, 255, 255}, {1, 1, 1, 1}, 0.6f)},
        {"orange tint", engine::raster::multiplierFor({255, 128, 0}, {1, 1, 1, 1}, 0.8f)},
        {"particle colour", engine::raster::multiplierFor({255, 255, 255}, {0.9f, 0.5f, 0.2f, 0.7f}, 1)},
        {"invisible", engine::raster::multiplierFor({255, 255, 255}, {1, 1, 1, 1}, 0)},
    };
    return all;
}

const BlendFunc kBlends[] = {BlendFunc::normal(),
                             {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha},
                             BlendFunc::additive(),
                             {BlendFactor::One, BlendFactor::One}};

std::string describe(BlendFunc b) {
    return std::string(engine::blendFactorName(b.src)) + "," + engine::blendFactorName(b.dst);
}

// Runs each case under the portable loops and under the path being tested.
class KernelPathTest : public ::testing::TestWithParam<KernelPath> {
protected:
    void TearDown() override { engine::raster::setKernelPath(usual_); }

    template <typename Draw>
    void expectSameBytes(std::vector<uint8_t> dst, Draw draw) {
        std::vector<uint8_t> expected = dst;
        ASSERT_TRUE(engine::raster::setKernelPath(KernelPath::Portable));
        draw(expected.data());
        ASSERT_TRUE(engine::raster::setKernelPath(GetParam()));
        draw(dst.data());
        const auto diff = std::mismatch(dst.begin(), dst.end(), expected.begin());
        if (diff.first != dst.end()) {
            const size_t at = static_cast<size_t>(diff.first - dst.begin());
            ADD_FAILURE() << "byte " << at << " (pixel " << at / 4 << ", channel " << at % 4 << "): "
                          << int(*diff.first) << " against portable " << int(*diff.second);
        }
    }

private:
    const KernelPath usual_ = engine::raster::kernelPath();
};

std::vector<KernelPath> vectorPaths() {
    std::vector<KernelPath> paths = engine::raster::availableKernelPaths();
    paths.erase(std::remove(paths.begin(), paths.end(), KernelPath::Portable), paths.end());
    return paths;
}

std::string pathName(const ::testing::TestParamInfo<engine::raster::KernelPath>& param) {
    return engine::raster::kernelPathName(param.param);
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KernelPathTest);
INSTANTIATE_TEST_SUITE_P(VectorPaths, KernelPathTest, ::testing::ValuesIn(vectorPaths()),
                         pathName);

TEST_P(KernelPathTest, BlitGivesThePortableBytes) {
    std::mt19937 rng(1234);
    const int h = 3;
    for (int w = 1; w <= 40; ++w) {
        // Rows with a few bytes of padding, as in a cropped texture or the framebuffer.
        const size_t srcStride = static_cast<size_t>(w) * 4 + 12, dstStride = static_cast<size_t>(w) * 4 + 20;
        const std::vector<uint8_t> src = randomPremultiplied(rng, srcStride / 4 * h);
        const std::vector<uint8_t> dst = randomPremultiplied(rng, dstStride / 4 * h);
        for (const NamedMultiplier& m : multipliers())
            for (BlendFunc blend : kBlends) {
                SCOPED_TRACE("width " + std::to_string(w) + ", " + m.name + ", " + describe(blend));
                expectSameBytes(dst, [&](uint8_t* out) {
                    engine::raster::blit(out, dstStride, src.data(), srcStride, w, h, m.m, blend);
                });
            }
    }
}

TEST_P(KernelPathTest, SolidOverlaysGiveThePortableBytes) {
    std::mt19937 rng(99);
    const int h = 3;
    for (int w = 1; w <= 19; ++w) {
        const size_t stride = static_cast<size_t>(w) * 4 + 8;
        const std::vector<uint8_t> dst = randomPremultiplied(rng, stride / 4 * h);
        for (const uint8_t alpha : {uint8_t{0}, uint8_t{1}, uint8_t{128}, uint8_t{254}, uint8_t{255}}) {
            const uint8_t pixel[4] = {0, static_cast<uint8_t>(alpha / 2), 0, alpha};
            SCOPED_TRACE("width " + std::to_string(w) + ", alpha " + std::to_string(alpha));
            expectSameBytes(dst, [&](uint8_t* out) { engine::raster::overSolid(out, stride, w, h, pixel); });
        }
    }
}

TEST_P(KernelPathTest, ResampledDrawsGiveThePortableBytes) {
    struct Map {
        const char* name;
        float degrees, scale;
        bool mirrored;
    };
    const Map maps[] = {{"enlarged and turned", 30, 1.7f, false}, {"shrunk and turned", -70, 0.6f, false},
                        {"mirrored", 12, 1.1f, true},           {"blown up", 5, 5, false},
                        {"upright, half a pixel off", 0, 1, false}};
    std::mt19937 rng(99);
    const int sw = 37, sh = 29, dw = 70, dh = 66;
    const std::vector<uint8_t> source = randomPremultiplied(rng, static_cast<size_t>(sw) * sh);
    const std::vector<uint8_t> dst = randomPremultiplied(rng, static_cast<size_t>(dw) * dh);
    const engine::raster::SourceView view{source.data(), static_cast<size_t>(sw) * 4, sw, sh};
    for (const Map& map : maps) {
        // Destination pixel-edge coordinates to texels: the destination's centre (plus a
        // fraction) shows the source's centre.
        const float r = map.degrees * 3.14159265f / 180, k = map.scale, flip = map.mirrored ? -1.0f : 1.0f;
        engine::Affine toSource{flip * std::cos(r) / k, -std::sin(r) / k, flip * std::sin(r) / k, std::cos(r) / k, 0, 0};
        const float cx = dw / 2.0f + 0.5f, cy = dh / 2.0f + 0.3f;
        toSource.tx = sw / 2.0f - toSource.a * cx - toSource.c * cy;
        toSource.ty = sh / 2.0f - toSource.b * cx - toSource.d * cy;
        for (const NamedMultiplier& m : multipliers())
            for (BlendFunc blend : {BlendFunc::normal(), BlendFunc::additive()}) {
                SCOPED_TRACE(std::string(map.name) + ", " + m.name + ", " + describe(blend));
                expectSameBytes(dst, [&](uint8_t* out) {
                    engine::raster::drawResampled(out, static_cast<size_t>(dw) * 4, 0, 0, dw, dh, view, toSource, m.m,
                                                  blend);
                });
            }
    }
}

TEST_P(KernelPathTest, StretchesGiveThePortableBytes) {
    // The frame onto the phone's surface, widths that leave a tail after the eight-column
    // groups, one side kept, a source narrower than a group's window, and shrinking.
    struct Case {
        int sw, sh, dw, dh;
    };
    const Case cases[] = {{640, 960, 1080, 1920}, {61, 47, 203, 90}, {13, 9, 13, 40},
                          {5, 7, 77, 9},         {30, 20, 17, 11},  {1, 1, 9, 3}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " onto " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh));
        engine::Image frame = engine::Image::blank(c.sw, c.sh);
        frame.pixels = randomPremultiplied(rng, static_cast<size_t>(c.sw) * c.sh);
        const size_t stride = static_cast<size_t>(c.dw) * 4 + 8;
        expectSameBytes(std::vector<uint8_t>(stride * c.dh, 7), [&](uint8_t* out) {
            ASSERT_TRUE(engine::stretchFrame(frame, out, c.dw, c.dh, stride));
        });
    }
}

TEST(KernelPaths, EveryBuildOffersItsProcessorsVectorPath) {
    const std::vector<KernelPath> paths = engine::raster::availableKernelPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), KernelPath::Portable);
    EXPECT_EQ(engine::raster::kernelPath(), paths.back()) << "the best path is the one in use";
    auto has = [&](KernelPath p) { return std::find(paths.begin(), paths.end(), p) != paths.end(); };
#if defined(__ARM_NEON) && !defined(SPARKLE_NO_SIMD)
    EXPECT_TRUE(has(KernelPath::Neon));
#elif defined(__x86_64__) && !defined(SPARKLE_NO_SIMD)
    EXPECT_TRUE(has(KernelPath::Sse2));
#endif
    // A path the build or processor lacks is refused and the one in use stays.
    const KernelPath before = engine::raster::kernelPath();
    for (KernelPath p : {KernelPath::Portable, KernelPath::Sse2, KernelPath::Avx2, KernelPath::Neon}) {
        if (has(p)) continue;
        EXPECT_FALSE(engine::raster::setKernelPath(p)) << engine::raster::kernelPathName(p);
        EXPECT_EQ(engine::raster::kernelPath(), before);
    }
}

}  // namespace
