#pragma once
// Integer-aligned blending of premultiplied RGBA8 rows: the software canvas's inner loop
// for untransformed items and for pre-transformed small quads (particles).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/render/Canvas.h"

namespace engine::raster {

// Per-channel multiplier of the source, 0..256 where 256 leaves a channel unchanged.
struct Multiplier {
    uint16_t r = 256, g = 256, b = 256, a = 256;
    bool identity() const { return r == 256 && g == 256 && b == 256 && a == 256; }
    bool zero() const { return a == 0 && r == 0 && g == 0 && b == 0; }
};

// The multiplier for tint x colour x opacity (premultiplied: colour channels also carry
// the colour's alpha and the opacity).
Multiplier multiplierFor(Color3B tint, const Color4F& color, float opacity);

// Blends a w x h block of `src` onto `dst` (both premultiplied RGBA8) with `blend`,
// multiplying the source by `m` first. Pointers address the block's top-left pixels.
void blit(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, int w, int h, Multiplier m,
          BlendFunc blend);

// Blends one premultiplied pixel over every pixel of a w x h block:
// d = pixel + d * (255 - alpha of pixel) / 255, rounded (the scene change's black overlay).
void overSolid(uint8_t* pixels, size_t stride, int w, int h, const uint8_t pixel[4]);

// Multiplies a block in place (used to pre-tint a copy before a transformed draw).
void multiply(uint8_t* pixels, size_t stride, int w, int h, Multiplier m);

// The instruction sets that blit() and the resampler can run on. Every path gives the same
// bytes; the best one this build and processor offer is used unless another is chosen.
enum class KernelPath { Portable, Sse2, Avx2, Neon };

// The paths this build can run on this processor, the portable one first and the best last.
std::vector<KernelPath> availableKernelPaths();
// The path in use, for the whole process.
KernelPath kernelPath();
// Switches every later draw to `path` (tests and benchmarks compare the paths); returns false
// and changes nothing when the path is not available.
bool setKernelPath(KernelPath path);
// "portable", "sse2", "avx2" or "neon".
const char* kernelPathName(KernelPath path);

}  // namespace engine::raster
