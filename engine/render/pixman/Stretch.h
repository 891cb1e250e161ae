#pragma once
// Stretching a finished frame to a surface of another size: the exact-fit mapping of the
// design area onto the whole screen, both directions scaled on their own, aspect not kept.

#include <cstddef>
#include <cstdint>

#include "engine/render/Image.h"

namespace engine {

// Writes `frame` stretched over a `width` x `height` RGBA8 surface whose rows are `stride`
// bytes apart (top row first, the same byte order as the frame). Bilinear filtering with the
// edge pixels repeated, so the border keeps its colour; a surface of the frame's own size gets
// a plain copy. Separable, with 7-bit weights: each source row is scaled across once, then
// each surface row mixes the two scaled rows around it. Runs on the canvas's kernel path
// (raster::kernelPath()), and every path gives the same bytes. False, with nothing written,
// when the sizes are not positive or over 2^20, the stride is shorter than a row or not a
// multiple of 4, or the frame is empty.
bool stretchFrame(const Image& frame, uint8_t* surface, int width, int height, size_t stride);

}  // namespace engine
