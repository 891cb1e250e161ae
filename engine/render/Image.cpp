#include "engine/render/Image.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/platform/Settings.h"

namespace engine {

Image Image::blank(int width, int height) {
    Image image;
    if (width <= 0 || height <= 0) return image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    return image;
}

ImageLimits ImageLimits::fromSettings(const Settings& settings) {
    ImageLimits limits;
    double w = settings.getNumber("image_max_width", limits.maxWidth);
    double h = settings.getNumber("image_max_height", limits.maxHeight);
    // The compositor addresses texels in 16.16 fixed point, so 16384 is the ceiling.
    if (w >= 1 && w <= 16384) limits.maxWidth = static_cast<int>(w);
    if (h >= 1 && h <= 16384) limits.maxHeight = static_cast<int>(h);
    return limits;
}

namespace {

// Multiplies two 8-bit values as fractions of 255, rounded.
inline uint8_t mul255(unsigned a, unsigned b) {
    unsigned t = a * b + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// Everything the libpng callbacks touch. Plain data only: libpng reports errors with
// longjmp, so nothing with a destructor may live in the frames it jumps over.
struct PngIo {
    const unsigned char* data;
    size_t size;
    size_t pos;
    char message[240];
    char warning[160];  // the last warning; libpng often explains an error in one
    std::string* out;  // encoder output; only appended to from the write callback
};

void setMessage(PngIo* io, const char* text) {
    if (!text) text = "unknown libpng error";
    if (io->warning[0])
        std::snprintf(io->message, sizeof io->message, "%s (%s)", text, io->warning);
    else
        std::snprintf(io->message, sizeof io->message, "%s", text);
}

void pngError(png_structp png, png_const_charp text) {
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    setMessage(io, text);
    png_longjmp(png, 1);
}

void pngWarning(png_structp png, png_const_charp text) {
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    std::snprintf(io->warning, sizeof io->warning, "%s", text ? text : "");
}

void pngRead(png_structp png, png_bytep out, size_t length) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (length > io->size - io->pos) {
        // png_error longjmps out; only plain data is live here.
        png_error(png, "file is truncated");
    }
    std::memcpy(out, io->data + io->pos, length);
    io->pos += length;
}

// Reads the header and sets up the conversion to 8-bit RGBA. Returns false on error.
bool readHeader(png_structp png, png_infop info, const ImageLimits* limits, png_uint_32* width,
                png_uint_32* height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, static_cast<png_uint_32>(limits->maxWidth), static_cast<png_uint_32>(limits->maxHeight));
    png_set_chunk_cache_max(png, limits->maxAncillaryChunks);
    png_set_chunk_malloc_max(png, limits->maxChunkBytes);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    int colorType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(*width) * 4) {
        png_error(png, "unexpected row layout after conversion");
    }
    return true;
}

// Reads every row into `pixels` (width * height * 4 bytes, allocated by the caller).
bool readRows(png_structp png, png_infop info, unsigned char* pixels, png_bytep* rows, png_uint_32 width,
              png_uint_32 height) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + static_cast<size_t>(y) * width * 4;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

void pngWrite(png_structp png, png_bytep data, size_t length) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    io->out->append(reinterpret_cast<const char*>(data), length);
}

void pngFlush(png_structp) {}

bool writeAll(png_structp png, png_infop info, png_bytep* rows, png_uint_32 width, png_uint_32 height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    // The "up" filter measured quickest and smallest on game frames at this level.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

void fail(std::string* error, const char* text) {
    if (error) *error = text;
}

}  // namespace

void premultiplyRgba(uint8_t* p, size_t count) {
    for (size_t i = 0; i < count; ++i, p += 4) {
        unsigned a = p[3];
        if (a == 255) continue;
        p[0] = mul255(p[0], a);
        p[1] = mul255(p[1], a);
        p[2] = mul255(p[2], a);
    }
}

void unpremultiplyRgba(const uint8_t* in, uint8_t* out, size_t count) {
    // scale[a] = 255 / a in 16.16 fixed point, so each channel costs a multiply.
    static const std::array<uint32_t, 256> scale = [] {
        std::array<uint32_t, 256> s{};
        for (unsigned a = 1; a < 256; ++a) s[a] = (255u * 65536u + a / 2) / a;
        return s;
    }();
    for (size_t i = 0; i < count; ++i, in += 4, out += 4) {
        unsigned a = in[3];
        if (a == 255) {
            std::memcpy(out, in, 4);
        } else if (a == 0) {
            std::memset(out, 0, 4);
        } else {
            uint32_t s = scale[a];
            for (int c = 0; c < 3; ++c) {
                uint32_t v = (in[c] * s + 32768) >> 16;
                out[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
            }
            out[3] = static_cast<uint8_t>(a);
        }
    }
}

std::optional<Image> decodePng(std::string_view bytes, const ImageLimits& limits, std::string* error) {
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
        fail(error, "not a PNG file (bad signature)");
        return std::nullopt;
    }
    PngIo io{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, {}, {}, nullptr};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, pngError, pngWarning);
    if (!png) {
        fail(error, "out of memory");
        return std::nullopt;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        fail(error, "out of memory");
        return std::nullopt;
    }
    png_set_read_fn(png, &io, pngRead);

    png_uint_32 width = 0, height = 0;
    if (!readHeader(png, info, &limits, &width, &height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        fail(error, io.message);
        return std::nullopt;
    }
    // libpng has already refused sizes beyond the user limits; check again so a limit
    // above what libpng allows can never lead to an oversized allocation.
    if (width == 0 || height == 0 || width > static_cast<png_uint_32>(limits.maxWidth) ||
        height > static_cast<png_uint_32>(limits.maxHeight)) {
        png_destroy_read_struct(&png, &info, nullptr);
        fail(error, "image dimensions exceed the limit");
        return std::nullopt;
    }

    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    std::vector<png_bytep> rows(height);
    bool ok = readRows(png, info, image.pixels.data(), rows.data(), width, height);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        fail(error, io.message);
        return std::nullopt;
    }
    premultiplyRgba(image.pixels.data(), static_cast<size_t>(width) * height);
    return image;
}

std::optional<std::string> encodePng(const Image& image, std::string* error) {
    if (image.empty() || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) {
        fail(error, "image is empty or its pixel buffer has the wrong size");
        return std::nullopt;
    }
    std::vector<uint8_t> straight(image.pixels.size());
    unpremultiplyRgba(image.pixels.data(), straight.data(), static_cast<size_t>(image.width) * image.height);
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y) rows[y] = straight.data() + static_cast<size_t>(y) * image.stride();

    std::string out;
    out.reserve(image.pixels.size() / 2);
    PngIo io{nullptr, 0, 0, {}, {}, &out};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, pngError, pngWarning);
    if (!png) {
        fail(error, "out of memory");
        return std::nullopt;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        fail(error, "out of memory");
        return std::nullopt;
    }
    png_set_write_fn(png, &io, pngWrite, pngFlush);
    bool ok = writeAll(png, info, rows.data(), static_cast<png_uint_32>(image.width),
                       static_cast<png_uint_32>(image.height));
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        fail(error, io.message);
        return std::nullopt;
    }
    return out;
}

}  // namespace engine
