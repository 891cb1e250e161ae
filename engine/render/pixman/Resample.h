#pragma once
// Bilinear resampling of premultiplied RGBA8 through an affine map, one destination row at
// a time. Each row is cut to the span that the item's outline covers, and that span into
// edge parts (taps clamped to the source, colour weighted by the pixel's coverage, which
// smooths the outline over one destination pixel at any scale) and an inner part sampled
// without checks.

#include <cstddef>
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/render/pixman/Blit.h"

namespace engine::raster {

struct SourceView {
    const uint8_t* pixels;  // top-left pixel of the rectangle to sample
    size_t stride;          // bytes per row
    int width, height;
};

// Texel coordinates are 16.16 fixed point; larger sources are not drawn.
constexpr int kMaxSourceSide = 16384;

// For every destination pixel in [x0, x1) x [y0, y1) that the source's outline (mapped
// through the inverse of `dstToSource`, pixel-edge coordinates) covers, samples the
// source bilinearly and blends the sample onto `dst` with multiplier `m` and `blend`.
void drawResampled(uint8_t* dst, size_t dstStride, int x0, int y0, int x1, int y1, const SourceView& src,
                   const Affine& dstToSource, Multiplier m, BlendFunc blend);

}  // namespace engine::raster
