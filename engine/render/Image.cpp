#include "engine/render/Image.h"

#include <libdeflate.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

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

// One compressor and one decompressor per thread, kept with their work buffers: setting one
// up, or touching fresh memory for a frame, costs more than a small image takes to code.
struct DeflateCoders {
    libdeflate_compressor* compressor = nullptr;
    libdeflate_decompressor* decompressor = nullptr;
    std::vector<uint8_t> raw;     // filtered rows
    std::vector<uint8_t> packed;  // compressed rows
    ~DeflateCoders() {
        if (compressor) libdeflate_free_compressor(compressor);
        if (decompressor) libdeflate_free_decompressor(decompressor);
    }
};

// Buffers up to a full 640 x 960 frame (and its worst-case compressed size) stay allocated.
constexpr size_t kKeptBufferBytes = 3u << 20;

DeflateCoders& coders() {
    thread_local DeflateCoders c;
    return c;
}

uint32_t readBigEndian(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void appendBigEndian(std::string& out, uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    out.append(bytes, 4);
}

// Appends one PNG chunk: length, type, data and the CRC of type and data.
void appendChunk(std::string& out, const char type[4], const void* data, size_t size) {
    appendBigEndian(out, static_cast<uint32_t>(size));
    const size_t typeAt = out.size();
    out.append(type, 4);
    out.append(static_cast<const char*>(data), size);
    appendBigEndian(out, libdeflate_crc32(0, out.data() + typeAt, size + 4));
}

inline uint8_t paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes a row's filter in place; `up` is the row above, already unfiltered (nullptr for the
// first row); the two never overlap. False for an unknown filter type.
bool unfilterRow(int filter, uint8_t* __restrict row, const uint8_t* __restrict up, size_t bytes, size_t bpp) {
    switch (filter) {
        case 0:
            return true;
        case 1:
            for (size_t i = bpp; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
            return true;
        case 2:
            if (up)
                for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + up[i]);
            return true;
        case 3:
            if (!up) {
                for (size_t i = bpp; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + (row[i - bpp] >> 1));
                return true;
            }
            for (size_t i = 0; i < bpp; ++i) row[i] = static_cast<uint8_t>(row[i] + (up[i] >> 1));
            for (size_t i = bpp; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + up[i]) >> 1));
            return true;
        case 4:
            if (!up) {
                for (size_t i = bpp; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
                return true;
            }
            for (size_t i = 0; i < bpp; ++i) row[i] = static_cast<uint8_t>(row[i] + up[i]);
            for (size_t i = bpp; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + paeth(row[i - bpp], up[i], up[i - bpp]));
            return true;
        default:
            return false;
    }
}

// Where the image data of a file the quick way takes lies: one chunk's body in the file, or
// the bodies of several joined.
struct CommonPngLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    int colorType = -1;
    const unsigned char* idat = nullptr;
    size_t idatSize = 0;
    std::string joined;
};

// The files the game's art is made of: 8-bit RGB or RGBA, not interlaced, with nothing in them
// that changes the pixels (no transparency chunk), every chunk's CRC holding, the image data
// in one run of chunks and an end chunk. Anything else returns false.
bool scanCommonPng(std::string_view bytes, const ImageLimits& limits, CommonPngLayout& out) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    size_t pos = 8;
    uint32_t width = 0, height = 0;
    int colorType = -1;
    bool sawHeader = false, sawEnd = false, idatDone = false;
    uint32_t ancillary = 0;
    const unsigned char* idat = nullptr;  // the image data when it is in one chunk
    size_t idatSize = 0;
    std::string& joined = out.joined;  // the image data when it is in several
    joined.clear();
    while (pos + 12 <= size) {
        const uint32_t length = readBigEndian(data + pos);
        if (length > 0x7FFFFFFFu || length > size - pos - 12) return false;
        const unsigned char* type = data + pos + 4;
        const unsigned char* body = data + pos + 8;
        if (libdeflate_crc32(0, type, length + 4) != readBigEndian(body + length)) return false;
        const bool isIdat = std::memcmp(type, "IDAT", 4) == 0;
        if (!sawHeader) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return false;
            width = readBigEndian(body);
            height = readBigEndian(body + 4);
            colorType = body[9];
            if (width == 0 || height == 0 || width > static_cast<uint32_t>(limits.maxWidth) ||
                height > static_cast<uint32_t>(limits.maxHeight) || body[8] != 8 ||
                (colorType != 2 && colorType != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return false;
            sawHeader = true;
        } else if (isIdat) {
            if (idatDone) return false;  // image data split by another chunk
            if (!idat && joined.empty()) {
                idat = body;
                idatSize = length;
            } else {
                if (idat) {
                    joined.assign(reinterpret_cast<const char*>(idat), idatSize);
                    idat = nullptr;
                }
                joined.append(reinterpret_cast<const char*>(body), length);
            }
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            sawEnd = true;
            break;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            // A suggested palette for a true-colour image: not used.
        } else if (type[0] & 0x20) {
            if (std::memcmp(type, "tRNS", 4) == 0 || ++ancillary > limits.maxAncillaryChunks ||
                length > limits.maxChunkBytes)
                return false;
        } else {
            return false;  // a critical chunk this way does not know
        }
        if (!isIdat && (idat || !joined.empty())) idatDone = true;
        pos += 12 + static_cast<size_t>(length);
    }
    if (!sawEnd || (!idat && joined.empty())) return false;
    if (!idat) {
        idat = reinterpret_cast<const unsigned char*>(joined.data());
        idatSize = joined.size();
    }
    out.width = width;
    out.height = height;
    out.colorType = colorType;
    out.idat = idat;
    out.idatSize = idatSize;
    return true;
}

// The quick way through the files scanCommonPng takes. It decodes a file only when the image
// data inflates to exactly the size the header gives and every row's filter is known;
// anything else returns nothing, and libpng then reads the file and gives its verdict.
std::optional<Image> decodeCommonPng(std::string_view bytes, const ImageLimits& limits) {
    CommonPngLayout layout;
    if (!scanCommonPng(bytes, limits, layout)) return std::nullopt;
    const uint32_t width = layout.width, height = layout.height;
    const int colorType = layout.colorType;
    const unsigned char* idat = layout.idat;
    const size_t idatSize = layout.idatSize;

    const size_t bpp = colorType == 6 ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(width) * bpp;
    DeflateCoders& c = coders();
    if (!c.decompressor && !(c.decompressor = libdeflate_alloc_decompressor())) return std::nullopt;
    std::vector<uint8_t>& raw = c.raw;
    raw.resize((rowBytes + 1) * height);
    // A large image's buffer is not kept for the thread's life.
    struct Trim {
        std::vector<uint8_t>& buffer;
        ~Trim() {
            if (buffer.capacity() > kKeptBufferBytes) std::vector<uint8_t>().swap(buffer);
        }
    } trim{raw};

    size_t usedIn = 0, madeOut = 0;
    if (libdeflate_zlib_decompress_ex(c.decompressor, idat, idatSize, raw.data(), raw.size(), &usedIn, &madeOut) !=
            LIBDEFLATE_SUCCESS ||
        usedIn != idatSize || madeOut != raw.size())
        return std::nullopt;

    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    const uint8_t* up = nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = raw.data() + static_cast<size_t>(y) * (rowBytes + 1);
        if (!unfilterRow(row[0], row + 1, up, rowBytes, bpp)) return std::nullopt;
        uint8_t* out = image.row(static_cast<int>(y));
        if (bpp == 4) {
            std::memcpy(out, row + 1, rowBytes);
        } else {
            const uint8_t* in = row + 1;
            for (uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
        }
        up = row + 1;
    }
    // RGB has no transparency: every pixel is opaque and already premultiplied.
    if (bpp == 4) premultiplyRgba(image.pixels.data(), static_cast<size_t>(width) * height);
    return image;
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

// Walks the chunks up to the end chunk before libpng sees them. libpng sets aside a chunk's
// whole announced length before it reads the chunk, and this build of it does not hold text
// chunks to the chunk limit: a file of a hundred bytes announcing a 2 GB chunk would cost
// 2 GB. Image data may be any size; it is read in pieces.
bool chunksFitTheFile(std::string_view bytes, const ImageLimits& limits, std::string* error) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t pos = 8;
    while (pos + 8 <= size) {
        const uint32_t length = readBigEndian(data + pos);
        const unsigned char* type = data + pos + 4;
        if (length > 0x7FFFFFFFu || length > size - pos - 8 || size - pos - 8 - length < 4) {
            fail(error, "file is truncated (a chunk is longer than what is left of the file)");
            return false;
        }
        if (std::memcmp(type, "IDAT", 4) != 0 && length > limits.maxChunkBytes) {
            fail(error, "a chunk is too large");
            return false;
        }
        if (std::memcmp(type, "IEND", 4) == 0) break;
        pos += 12 + static_cast<size_t>(length);
    }
    return true;
}

std::optional<PngSize> readPngSize(std::string_view bytes) {
    if (bytes.size() < kPngHeaderBytes || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
        return std::nullopt;
    const auto* chunk = reinterpret_cast<const unsigned char*>(bytes.data()) + 8;
    if (readBigEndian(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) return std::nullopt;
    if (libdeflate_crc32(0, chunk + 4, 17) != readBigEndian(chunk + 21)) return std::nullopt;
    PngSize size{readBigEndian(chunk + 8), readBigEndian(chunk + 12)};
    if (size.width == 0 || size.height == 0) return std::nullopt;
    return size;
}

std::optional<Image> decodePng(std::string_view bytes, const ImageLimits& limits, std::string* error) {
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
        fail(error, "not a PNG file (bad signature)");
        return std::nullopt;
    }
    if (auto quick = decodeCommonPng(bytes, limits)) return quick;
    if (!chunksFitTheFile(bytes, limits, error)) return std::nullopt;
    PngIo io{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, {}, {}};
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

std::optional<PngSize> quickPngSize(std::string_view bytes, const ImageLimits& limits) {
    CommonPngLayout layout;
    if (!scanCommonPng(bytes, limits, layout) || layout.idatSize < 2) return std::nullopt;
    // The zlib header: deflate with a window the format allows, no preset dictionary, and the
    // check bits right.
    const unsigned cmf = layout.idat[0], flg = layout.idat[1];
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (flg & 0x20) || (cmf * 256 + flg) % 31 != 0) return std::nullopt;
    return PngSize{static_cast<uint32_t>(layout.width), static_cast<uint32_t>(layout.height)};
}

namespace {

// A Huffman code as it goes into the stream (bits reversed, extra bits above it) and its length.
struct BitCode {
    uint32_t bits = 0;
    uint32_t count = 0;
};

uint32_t reverseBits(uint32_t code, uint32_t count) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < count; ++i, code >>= 1) r = (r << 1) | (code & 1);
    return r;
}

// The deflate format's fixed codes: literals and the end (0 to 256), and every match length
// (3 to 258) with its extra bits.
struct FixedCodes {
    std::array<BitCode, 257> literal{};
    std::array<BitCode, 259> length{};
    FixedCodes() {
        auto symbol = [](uint32_t v) {
            if (v < 144) return BitCode{reverseBits(0x30 + v, 8), 8};
            if (v < 256) return BitCode{reverseBits(0x190 + v - 144, 9), 9};
            if (v < 280) return BitCode{reverseBits(v - 256, 7), 7};
            return BitCode{reverseBits(0xC0 + v - 280, 8), 8};
        };
        for (uint32_t v = 0; v < 257; ++v) literal[v] = symbol(v);
        static const uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (uint32_t len = 3; len <= 258; ++len) {
            uint32_t k = 28;
            while (base[k] > len) --k;
            BitCode c = symbol(257 + k);
            c.bits |= (len - base[k]) << c.count;
            c.count += extra[k];
            length[len] = c;
        }
    }
};

// The fixed code of a match distance (1 to 32768) with its extra bits.
BitCode distanceCode(uint32_t distance) {
    static const uint16_t base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    uint32_t k = 29;
    while (base[k] > distance) --k;
    const uint32_t extra = k < 4 ? 0 : (k - 2) / 2;
    return {reverseBits(k, 5) | ((distance - base[k]) << 5), 5 + extra};
}

// How many bytes from a and b agree, up to `limit`.
inline size_t matchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
    size_t n = 0;
    for (; n + 8 <= limit; n += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<size_t>(__builtin_ctzll(x ^ y) >> 3);
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// The three bytes at p, as a number; one four-byte load (the fourth byte must be readable).
inline uint32_t firstThree(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return v >> 8;
#else
    return v & 0xFFFFFFu;
#endif
}

// Deflates `in` as a zlib stream in one block of fixed codes, matching only at two distances:
// one pixel back (`left`) and one row back (`up`), which is what the flat areas and repeated
// rows of a rendered frame are made of. `out` needs quickDeflateBound(size) bytes. Returns
// the size written.
size_t quickDeflate(const uint8_t* __restrict in, size_t size, uint32_t left, uint32_t up, uint8_t* __restrict out) {
    static const FixedCodes codes;
    const BitCode upCode = up <= 32768 ? distanceCode(up) : BitCode{};
    const BitCode leftCode = distanceCode(left);
    uint8_t* o = out;
    *o++ = 0x78;  // deflate, 32 KiB window
    *o++ = 0x01;  // quickest, no dictionary; 0x7801 is a multiple of 31
    uint64_t pending = 0;
    uint32_t pendingBits = 0;
    auto put = [&](BitCode c) {
        pending |= static_cast<uint64_t>(c.bits) << pendingBits;
        pendingBits += c.count;
        if (pendingBits >= 32) {
            std::memcpy(o, &pending, 8);  // little-endian: the low bits go first
            o += 4;
            pending >>= 32;
            pendingBits -= 32;
        }
    };
    put({0b011, 3});  // the last block, fixed codes
    // Packs [i, end): `withUp` once a whole row lies behind i. The test for a match is one
    // branch per byte, which stays predictable through runs of literals.
    size_t i = 0;
    auto pack = [&](size_t end, bool withUp) {
        while (i < end) {
            const uint32_t here = firstThree(in + i);
            const bool sameUp = withUp && firstThree(in + i - up) == here;
            const bool sameLeft = firstThree(in + i - left) == here;
            if (!(sameUp | sameLeft)) {
                put(codes.literal[in[i]]);
                ++i;
                continue;
            }
            const size_t limit = std::min<size_t>(258, size - i) - 3;
            size_t best = sameUp ? matchLength(in + i + 3, in + i + 3 - up, limit) : 0;
            bool fromUp = sameUp;
            if (sameLeft && best < limit) {
                const size_t n = matchLength(in + i + 3, in + i + 3 - left, limit);
                if (!sameUp || n > best) {
                    best = n;
                    fromUp = false;
                }
            }
            put(codes.length[best + 3]);
            put(fromUp ? upCode : leftCode);
            i += best + 3;
        }
    };
    // The first pixel has nothing to its left, and the last three bytes go as they are (a match
    // is tested with a four-byte load).
    const size_t literalsFirst = std::min<size_t>(left, size);
    for (; i < literalsFirst; ++i) put(codes.literal[in[i]]);
    const size_t matchable = size >= 4 ? size - 3 : 0;
    const bool upInRange = up <= 32768;
    pack(std::min(matchable, upInRange ? static_cast<size_t>(up) : matchable), false);
    if (upInRange) pack(matchable, true);
    for (; i < size; ++i) put(codes.literal[in[i]]);
    put(codes.literal[256]);  // end of block
    for (; pendingBits > 0; pendingBits = pendingBits > 8 ? pendingBits - 8 : 0) {
        *o++ = static_cast<uint8_t>(pending);
        pending >>= 8;
    }
    const uint32_t adler = libdeflate_adler32(1, in, size);
    for (int k = 3; k >= 0; --k) *o++ = static_cast<uint8_t>(adler >> (8 * k));
    return static_cast<size_t>(o - out);
}

// Literals take at most 9 bits; 16 bytes cover the headers, the end and the last word written.
size_t quickDeflateBound(size_t size) { return size + size / 8 + 16; }

}  // namespace

std::optional<std::string> encodePng(const Image& image, std::string* error, PngPacking packing) {
    if (image.empty() || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) {
        fail(error, "image is empty or its pixel buffer has the wrong size");
        return std::nullopt;
    }
    DeflateCoders& c = coders();
    if (!c.compressor && !(c.compressor = libdeflate_alloc_compressor(1))) {
        fail(error, "out of memory");
        return std::nullopt;
    }
    // Rows unfiltered (filter type 0), deflated in one go. A frame without transparency (a
    // screen capture always is) is written as RGB: a quarter less to compress, same pixels.
    bool opaque = true;
    for (size_t i = 3; i < image.pixels.size() && opaque; i += 4) opaque = image.pixels[i] == 255;
    const size_t width = static_cast<size_t>(image.width);
    const size_t rowBytes = width * (opaque ? 3 : 4);
    std::vector<uint8_t>& raw = c.raw;
    std::vector<uint8_t>& packed = c.packed;
    raw.resize((rowBytes + 1) * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = raw.data() + static_cast<size_t>(y) * (rowBytes + 1);
        *row++ = 0;
        const uint8_t* in = image.row(y);
        if (!opaque) {
            unpremultiplyRgba(in, row, width);
            continue;
        }
        for (size_t x = 0; x < width; ++x, in += 4, row += 3) {
            row[0] = in[0];
            row[1] = in[1];
            row[2] = in[2];
        }
    }
    size_t packedSize = 0;
    if (packing == PngPacking::Quickest) {
        packed.resize(quickDeflateBound(raw.size()));
        packedSize = quickDeflate(raw.data(), raw.size(), opaque ? 3 : 4, static_cast<uint32_t>(rowBytes + 1),
                                  packed.data());
    } else {
        packed.resize(libdeflate_zlib_compress_bound(c.compressor, raw.size()));
        packedSize = libdeflate_zlib_compress(c.compressor, raw.data(), raw.size(), packed.data(), packed.size());
    }
    struct Trim {
        std::vector<uint8_t>& a;
        std::vector<uint8_t>& b;
        ~Trim() {
            for (std::vector<uint8_t>* v : {&a, &b})
                if (v->capacity() > kKeptBufferBytes) std::vector<uint8_t>().swap(*v);
        }
    } trim{raw, packed};
    if (packedSize == 0) {
        fail(error, "compression failed");
        return std::nullopt;
    }

    std::string out;
    out.reserve(packedSize + 128);
    out.append("\x89PNG\r\n\x1a\n", 8);
    unsigned char header[13] = {};
    for (int k = 0; k < 4; ++k) {
        header[k] = static_cast<unsigned char>(static_cast<uint32_t>(image.width) >> (24 - 8 * k));
        header[4 + k] = static_cast<unsigned char>(static_cast<uint32_t>(image.height) >> (24 - 8 * k));
    }
    header[8] = 8;               // bits per channel
    header[9] = opaque ? 2 : 6;  // RGB or RGBA
    appendChunk(out, "IHDR", header, sizeof header);
    // Image data in chunks of at most 1 MiB, well inside the format's limit on a chunk.
    constexpr size_t kChunk = 1u << 20;
    for (size_t at = 0; at < packedSize; at += kChunk)
        appendChunk(out, "IDAT", packed.data() + at, std::min(kChunk, packedSize - at));
    appendChunk(out, "IEND", "", 0);
    return out;
}

}  // namespace engine
