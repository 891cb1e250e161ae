#include "engine/render/pixman/Stretch.h"

#include <pixman.h>

#include <cstring>

namespace engine {

bool stretchFrame(const Image& frame, uint8_t* surface, int width, int height, size_t stride) {
    if (frame.empty() || !surface || width <= 0 || height <= 0) return false;
    if (stride < static_cast<size_t>(width) * 4 || stride % 4 != 0) return false;
    if (width == frame.width && height == frame.height) {
        for (int y = 0; y < height; ++y) std::memcpy(surface + static_cast<size_t>(y) * stride, frame.row(y), frame.stride());
        return true;
    }
    // Channels are filtered alike, so any 32-bit format with the same layout on both sides will
    // do; a8r8g8b8 has pixman's quickest scaling paths.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame.width, frame.height,
                                                   reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(frame.pixels.data())),
                                                   static_cast<int>(frame.stride()));
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, reinterpret_cast<uint32_t*>(surface),
                                                   static_cast<int>(stride));
    if (!src || !dst) {
        if (src) pixman_image_unref(src);
        if (dst) pixman_image_unref(dst);
        return false;
    }
    // Destination pixel centres map to source coordinates by the two scale factors.
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(frame.width) / width),
                                pixman_double_to_fixed(static_cast<double>(frame.height) / height));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, width, height);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    return true;
}

}  // namespace engine
