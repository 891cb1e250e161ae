#pragma once
// Raster images in memory and their PNG form. Pixels are RGBA8, premultiplied by alpha,
// rows top to bottom without padding. PNG is the only file format the engine reads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Settings;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes, premultiplied RGBA

    // A transparent image of the given size (an empty one for a size of zero or less).
    static Image blank(int width, int height);
    // True for an image without pixels.
    bool empty() const { return width <= 0 || height <= 0; }
    // Bytes per row, and the first byte of row y (from the top).
    size_t stride() const { return static_cast<size_t>(width) * 4; }
    uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * stride(); }
    const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * stride(); }
    // The pixel at (x, y) from the top left; no bounds check.
    const uint8_t* at(int x, int y) const { return row(y) + static_cast<size_t>(x) * 4; }
};

// What a decoder accepts. Images also come from the network, so every size is capped
// before anything is allocated for it.
struct ImageLimits {
    int maxWidth = 4096;
    int maxHeight = 4096;
    size_t maxChunkBytes = 8u << 20;   // largest single chunk libpng will buffer
    uint32_t maxAncillaryChunks = 256;  // text, zTXt, sPLT... chunks kept before giving up

    // Reads "image_max_width" and "image_max_height" (1 to 16384); the defaults above otherwise.
    static ImageLimits fromSettings(const Settings& settings);
};

// Decodes a PNG held in memory into premultiplied RGBA8. On failure returns nothing and,
// when `error` is given, says why (truncated, bad checksum, too large, not a PNG...).
// 8-bit RGB and RGBA files, what the game's art is, take a quicker way than libpng.
std::optional<Image> decodePng(std::string_view bytes, const ImageLimits& limits = {}, std::string* error = nullptr);

// The size a PNG announces in its header, read without decoding anything: the signature and
// the IHDR chunk that must follow it (its checksum holding), the first kPngHeaderBytes bytes
// of the file. Nothing when the bytes do not begin a PNG or announce no pixels.
struct PngSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
inline constexpr size_t kPngHeaderBytes = 33;
std::optional<PngSize> readPngSize(std::string_view bytes);

// The size of a PNG that decodePng reads the quick way (8-bit RGB or RGBA, not interlaced,
// no transparency chunk, within the limits), known from its header once every chunk's
// checksum and the compressed data's header have been checked, before any pixel is decoded.
// Nothing for any other file, whose verdict only decoding it gives. Such a file can still
// fail to decode, but only when its checksums hold over compressed data that is wrong.
std::optional<PngSize> quickPngSize(std::string_view bytes, const ImageLimits& limits = {});

// How an encoded PNG trades time for bytes. Both are lossless.
enum class PngPacking {
    // Deflate at its quickest level: what captures the game keeps are written with.
    Small,
    // About 2.5 times quicker for about 40% more bytes: only runs of the pixel to the left
    // and copies of the row above are packed, with the format's fixed codes. For pictures
    // that are test output (a script's shots).
    Quickest,
};

// Encodes an image as an 8-bit RGBA PNG (alpha un-premultiplied), or RGB when every pixel is
// opaque, rows unfiltered. On failure returns nothing and, when asked, says why.
std::optional<std::string> encodePng(const Image& image, std::string* error = nullptr,
                                     PngPacking packing = PngPacking::Small);

// Premultiplies (or undoes it on) straight RGBA8 pixels in place.
void premultiplyRgba(uint8_t* pixels, size_t count);
void unpremultiplyRgba(const uint8_t* in, uint8_t* out, size_t count);

}  // namespace engine
