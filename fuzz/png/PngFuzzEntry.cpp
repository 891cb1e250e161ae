#include "fuzz/png/PngFuzzEntry.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/render/Image.h"

namespace sparklefuzz {

int fuzzPng(const uint8_t* data, size_t size) {
    engine::ImageLimits limits;
    limits.maxWidth = 512;  // keeps each run quick and small; the checks are the same at any size
    limits.maxHeight = 512;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    // The size the texture cache promises from the header must be the size decoding gives.
    const auto promised = engine::quickPngSize(bytes, limits);
    auto image = engine::decodePng(bytes, limits, &error);
    if (!image) {
        if (error.empty()) std::abort();  // a failure must say why
        return 0;
    }
    if (image->empty() || image->pixels.size() != static_cast<size_t>(image->width) * image->height * 4) std::abort();
    if (promised && (static_cast<int>(promised->width) != image->width || static_cast<int>(promised->height) != image->height)) std::abort();
    // Both packings hold the same pixels, and what the engine writes is read the quick way.
    std::optional<engine::Image> first;
    for (engine::PngPacking packing : {engine::PngPacking::Small, engine::PngPacking::Quickest}) {
        auto png = engine::encodePng(*image, nullptr, packing);
        if (!png || !engine::quickPngSize(*png, limits)) std::abort();
        auto again = engine::decodePng(*png, limits);
        if (!again || again->width != image->width || again->height != image->height) std::abort();
        if (first && first->pixels != again->pixels) std::abort();
        first = std::move(again);
    }
    return 0;
}

}  // namespace sparklefuzz
