#include "fuzz/png/PngFuzzEntry.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/render/Image.h"

namespace sparklefuzz {

int fuzzPng(const uint8_t* data, size_t size) {
    engine::ImageLimits limits;
    limits.maxWidth = 512;  // keeps each run quick and small; the checks are the same at any size
    limits.maxHeight = 512;
    std::string error;
    auto image = engine::decodePng(std::string_view(reinterpret_cast<const char*>(data), size), limits, &error);
    if (!image) {
        if (error.empty()) std::abort();  // a failure must say why
        return 0;
    }
    if (image->empty() || image->pixels.size() != static_cast<size_t>(image->width) * image->height * 4) std::abort();
    auto png = engine::encodePng(*image);
    if (!png) std::abort();
    auto again = engine::decodePng(*png, limits);
    if (!again || again->width != image->width || again->height != image->height) std::abort();
    return 0;
}

}  // namespace sparklefuzz
