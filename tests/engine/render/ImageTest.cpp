/*
 * Checks the PNG encoder and decoder on premultiplied RGBA images. Images drawn in memory go
 * through encodePng and back through decodePng, and their pixels are compared exactly. Other
 * inputs are fixtures on disk, files written through libpng with a chosen filter and chunk size,
 * and files patched or assembled byte by byte. Those patches rely on the fixed layout of a PNG's
 * first 33 bytes; crc32 and putBigEndian renew lengths and checksums, so a file fails for the
 * fault under test and not for a stale CRC. Refused files must also give a reason, and the
 * header-only size reader and the limits from settings have their own tests.
 */
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <png.h>

#include <array>
#include <cstring>

#include "engine/platform/FileSystem.h"
#include "engine/platform/Settings.h"
#include "engine/render/Image.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

using engine::decodePng;
using engine::encodePng;
using engine::Image;

// The CRC that PNG chunks carry, worked out bit by bit without a table and apart from the code
// under test. It starts from all ones and returns the complement, as PNG requires.
uint32_t crc32(const unsigned char* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites four bytes in place, highest byte first: 640 (0x280) becomes 00 00 02 80. The string
// must already reach at + 4, since nothing here grows it.
void putBigEndian(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// Rewrites the IHDR width and height of an encoded PNG and fixes its checksum.
std::string withHeaderSize(std::string png, uint32_t w, uint32_t h) {
    // signature (8) + length (4) + "IHDR" (4), then width, height, 5 more bytes, CRC.
    putBigEndian(png, 16, w);
    putBigEndian(png, 20, h);
    // The CRC covers the chunk's type and its 13-byte body, so 17 bytes from offset 12, and is
    // stored right behind them at 12 + 17 = 29. It has to come after both size writes, or it would
    // describe the old header.
    putBigEndian(png, 29, crc32(reinterpret_cast<const unsigned char*>(png.data()) + 12, 17));
    return png;
}

// A 40 x 30 file that the tests below cut or patch. A failed encode is recorded with EXPECT
// because the ASSERT macros cannot be used in a function that returns a value.
std::string validPng() {
    auto png = encodePng(rendertest::gradientImage(40, 30));
    EXPECT_TRUE(png);
    return png.value_or("");
}

TEST(PngTest, RoundTripKeepsPremultipliedPixels) {
    Image original = rendertest::gradientImage(64, 48);
    // Where alpha is 0, straight alpha cannot keep a colour, so a premultiplied pixel must have
    // zero colour too. The next line clears the other three channels; leftovers there could not
    // survive an exact comparison.
    original.row(5)[20 * 4 + 3] = 0;  // one fully transparent pixel
    std::memset(original.row(5) + 20 * 4, 0, 3);
    auto png = encodePng(original);
    ASSERT_TRUE(png);
    auto decoded = decodePng(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 64);
    EXPECT_EQ(decoded->height, 48);
    rendertest::Difference d = rendertest::compare(original, *decoded, 0);
    EXPECT_EQ(d.overTolerance, 0u) << "largest difference " << d.maxChannel;
}

TEST(PngTest, StoresStraightAlpha) {
    // Half-transparent red must be written as (255, 0, 0, 128); had the premultiplied
    // (128, 0, 0, 128) been stored, decoding would darken it to (64, 0, 0, 128).
    Image image = Image::blank(1, 1);
    image.pixels = {128, 0, 0, 128};
    auto png = encodePng(image);
    ASSERT_TRUE(png);
    auto decoded = decodePng(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, (std::vector<uint8_t>{128, 0, 0, 128}));
}

TEST(PngTest, DecodesEveryColourTypeToPremultipliedRgba) {
    struct Case {
        const char* file;
        int width, height;
        std::array<uint8_t, 4> firstPixel;
    };
    // First pixels are given as premultiplied RGBA. Palette, grey and 16-bit files must all arrive
    // as four 8-bit channels, with alpha 255 in these opaque cases.
    const Case cases[] = {
        {"rgba_3x2.png", 3, 2, {127, 0, 0, 127}},      // straight (255, 0, 0, 127)
        {"palette_4x4.png", 4, 4, {255, 0, 0, 255}},
        {"gray_5x3.png", 5, 3, {255, 255, 255, 255}},
        {"interlaced_8x8.png", 8, 8, {153, 153, 153, 255}},
        {"rgb16_2x2.png", 2, 2, {10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto bytes = engine::readWholeFile(rendertest::fixture(std::string("png/") + c.file));
        ASSERT_TRUE(bytes);
        std::string error;
        auto image = decodePng(*bytes, {}, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        std::array<uint8_t, 4> first{};
        // Pixels are stored from the top left, four bytes each, so the first four bytes are the
        // top left pixel. The ASSERT on the image above keeps this from reading a failed decode.
        std::memcpy(first.data(), image->pixels.data(), 4);
        EXPECT_EQ(first, c.firstPixel);
    }
}

// A PNG written by libpng with the given colour type (RGB or RGBA), row filters, interlace
// and image data cut into chunks of `idatBytes`, plus a text chunk before the data.
std::string libpngFile(const Image& straight, int colorType, int filters, bool interlace, size_t idatBytes) {
    std::string out;
    // No error handlers are given and no setjmp is set up, so an error inside libpng ends the test
    // process instead of returning here.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over its output in pieces; the callback gets `out` back through the io pointer
    // and appends each piece, so `out` must stay in place until writing ends.
    png_set_write_fn(
        png, &out, [](png_structp p, png_bytep d, size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n);
        },
        nullptr);
    png_set_IHDR(png, info, straight.width, straight.height, 8, colorType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // `filters` is a set of flags. With several set, libpng picks one of them for each row, which
    // is how the mixed cases get different filters within one file.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    // libpng writes an IDAT chunk whenever this buffer of compressed data is full, so a small size
    // cuts the stream at points unrelated to rows.
    png_set_compression_buffer_size(png, idatBytes);
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("made by the test");
    // Set before png_write_info, which writes the text chunk ahead of the image data.
    png_set_text(png, info, &text, 1);
    png_write_info(png, info);
    // Has to follow png_write_info, since the filler setting depends on the colour type that the
    // write struct takes on there. When writing, the filler value is unused and the fourth byte of
    // each pixel is skipped.
    if (colorType == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drop the 4th byte
    std::vector<png_bytep> rows(straight.height);
    for (int y = 0; y < straight.height; ++y) rows[y] = const_cast<png_bytep>(straight.row(y));
    // Takes the whole image at once and runs the seven Adam7 passes itself when interlacing is on,
    // so the caller needs no loop over passes.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// One chunk: its length, type, body and checksum.
std::string pngChunk(const char* type, const std::string& body) {
    // The checksum covers type and body but not the length, while the length counts the body
    // alone. An empty body still gives a 12-byte chunk: 4 of length, 4 of type and 4 of CRC.
    std::string typed = std::string(type, 4) + body;
    std::string length(4, '\0');
    putBigEndian(length, 0, static_cast<uint32_t>(body.size()));
    std::string crc(4, '\0');
    putBigEndian(crc, 0, crc32(reinterpret_cast<const unsigned char*>(typed.data()), typed.size()));
    return length + typed + crc;
}

// `png` with `chunk` put right after its header chunk.
std::string withChunkAfterHeader(const std::string& png, const std::string& chunk) {
    // The header ends at 33: signature 8, length 4, type 4, body 13, CRC 4.
    return png.substr(0, 33) + chunk + png.substr(33);
}

// A PNG assembled by hand from raw rows (each led by its filter byte), for faults libpng
// would not write.
std::string handMadeRgba(int w, int h, const std::string& rawRows) {
    // `rawRows` is not checked against `w` and `h`, which lets a test announce more rows than it
    // supplies. A well-formed row is 1 + 4 * w bytes.
    auto chunk = [](std::string& out, const char* type, const std::string& body) { out += pngChunk(type, body); };
    std::string header(13, '\0');
    putBigEndian(header, 0, static_cast<uint32_t>(w));
    putBigEndian(header, 4, static_cast<uint32_t>(h));
    // Bit depth 8 and, on the next line, colour type 6 (RGBA). The last three bytes stay zero:
    // deflate, the standard filter set, no interlace.
    header[8] = 8;
    header[9] = 6;
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::string packed(libdeflate_zlib_compress_bound(c, rawRows.size()), '\0');
    // The buffer starts at the compressor's worst-case size, so the call cannot run out of room,
    // and is then cut to the length really written. IDAT needs the zlib wrapping, not bare
    // deflate.
    packed.resize(libdeflate_zlib_compress(c, rawRows.data(), rawRows.size(), packed.data(), packed.size()));
    libdeflate_free_compressor(c);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

TEST(PngTest, EveryRowFilterAndChunkLayoutDecodesToTheSamePixels) {
    // Straight RGBA with every alpha from 0 to 255 and colour that changes along both axes.
    Image straight = Image::blank(37, 23);
    for (int y = 0; y < straight.height; ++y)
        for (int x = 0; x < straight.width; ++x) {
            uint8_t* p = straight.row(y) + x * 4;
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 11);
            p[2] = static_cast<uint8_t>((x * y) ^ 0x5A);
            // The 37 * 23 = 851 pixels have indices 0 to 850, and index * 255 / 850 grows by 0.3 a
            // pixel, so no alpha value is skipped and the last pixel gets 255.
            p[3] = static_cast<uint8_t>((x + y * straight.width) * 255 / (straight.width * straight.height - 1));
        }
    struct Case {
        const char* what;
        int colorType, filters;
        bool interlace;
        size_t idatBytes;
    };
    // The raw rows take 23 * (1 + 37 * 4) = 3427 bytes as RGBA, so a buffer of 8192 leaves the
    // data in one chunk, while 64 and 100 split it.
    const Case cases[] = {
        {"RGBA, no filter", PNG_COLOR_TYPE_RGBA, PNG_FILTER_NONE, false, 8192},
        {"RGBA, sub", PNG_COLOR_TYPE_RGBA, PNG_FILTER_SUB, false, 8192},
        {"RGBA, up", PNG_COLOR_TYPE_RGBA, PNG_FILTER_UP, false, 8192},
        {"RGBA, average", PNG_COLOR_TYPE_RGBA, PNG_FILTER_AVG, false, 8192},
        {"RGBA, Paeth", PNG_COLOR_TYPE_RGBA, PNG_FILTER_PAETH, false, 8192},
        {"RGBA, filters mixed, data in 64-byte chunks", PNG_COLOR_TYPE_RGBA, PNG_ALL_FILTERS, false, 64},
        {"RGB, filters mixed", PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS, false, 8192},
        {"RGB, Paeth, data in 100-byte chunks", PNG_COLOR_TYPE_RGB, PNG_FILTER_PAETH, false, 100},
        {"RGBA, interlaced", PNG_COLOR_TYPE_RGBA, PNG_ALL_FILTERS, true, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image expected = straight;
        // A file without alpha decodes as opaque. Alpha must become 255 before premultiplying,
        // which then leaves the colours alone; the other way round they would be darkened by an
        // alpha the file never held.
        if (c.colorType == PNG_COLOR_TYPE_RGB)
            for (size_t i = 3; i < expected.pixels.size(); i += 4) expected.pixels[i] = 255;
        engine::premultiplyRgba(expected.pixels.data(), expected.pixels.size() / 4);
        std::string error;
        auto decoded = decodePng(libpngFile(straight, c.colorType, c.filters, c.interlace, c.idatBytes), {}, &error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->width, 37);
        EXPECT_EQ(decoded->height, 23);
        EXPECT_EQ(decoded->pixels, expected.pixels);
    }
}

TEST(PngTest, EncodedFramesDecodeToTheirPixels) {
    // What a capture goes through: premultiplied in, straight in the file, premultiplied out.
    // An opaque frame (every screen capture) is stored as RGB.
    Image translucent = rendertest::gradientImage(640, 96);
    Image opaque = translucent;
    // Raising alpha to 255 keeps the pixels valid as premultiplied data, since no channel can
    // exceed it.
    for (size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
    for (const Image* frame : {&translucent, &opaque}) {
        const bool isOpaque = frame == &opaque;
        SCOPED_TRACE(isOpaque ? "opaque" : "translucent");
        auto png = encodePng(*frame);
        ASSERT_TRUE(png);
        // Offset 25 is 8 of signature, 8 of length and type, 8 of width and height and 1 of bit
        // depth. Type 2 is RGB and 6 is RGBA.
        EXPECT_EQ(static_cast<uint8_t>((*png)[25]), isOpaque ? 2 : 6) << "the colour type";
        auto back = decodePng(*png);
        ASSERT_TRUE(back);
        Image expected = *frame;
        // The expected pixels take the same trip through 8-bit straight alpha as the file's, so
        // rounding on the way does not count as a difference.
        engine::unpremultiplyRgba(frame->pixels.data(), expected.pixels.data(), frame->pixels.size() / 4);
        engine::premultiplyRgba(expected.pixels.data(), expected.pixels.size() / 4);
        EXPECT_EQ(back->pixels, expected.pixels);
        EXPECT_LT(png->size(), frame->pixels.size() / 2) << "the data is compressed";
    }
}

TEST(PngTest, QuickestPackingDecodesToTheSamePixelsAsTheSmallOne) {
    // Runs longer than one match, rows equal to the one above, noise with nothing to match,
    // transparency (four bytes a pixel), images too small to hold a match, and rows too long
    // for a copy of the row above to reach.
    auto filled = [](int w, int h, auto pixel) {
        Image image = Image::blank(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixel(x, y, image.row(y) + static_cast<size_t>(x) * 4);
        return image;
    };
    uint32_t seed = 12345;
    // A generator with a fixed start, so the noise is the same on each run. It wraps at 32 bits
    // and gives its top byte, as the low bits of such a sequence repeat quickly.
    auto noise = [&seed] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24); };
    // The last case is wide enough that even at three bytes a pixel a row takes 33000 bytes, more
    // than the 32768 a deflate match can reach back.
    const struct {
        const char* what;
        Image image;
    } cases[] = {
        {"flat", filled(300, 40, [](int, int, uint8_t* p) { p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 255; })},
        {"stripes", filled(97, 31, [](int x, int, uint8_t* p) { p[0] = static_cast<uint8_t>(x * 5), p[1] = 7, p[2] = static_cast<uint8_t>(x), p[3] = 255; })},
        {"noise", filled(61, 17, [&](int, int, uint8_t* p) { p[0] = noise(), p[1] = noise(), p[2] = noise(), p[3] = 255; })},
        {"translucent", rendertest::gradientImage(640, 48)},
        {"one pixel", filled(1, 1, [](int, int, uint8_t* p) { p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 255; })},
        {"two pixels", filled(2, 1, [](int x, int, uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>(x), p[3] = 255; })},
        {"rows past the window", filled(11000, 3, [](int x, int y, uint8_t* p) { p[0] = static_cast<uint8_t>(x / 7), p[1] = static_cast<uint8_t>(y), p[2] = 9, p[3] = 255; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto small = encodePng(c.image);
        auto quick = encodePng(c.image, nullptr, engine::PngPacking::Quickest);
        ASSERT_TRUE(small && quick);
        std::string error;
        engine::ImageLimits wide;
        // The 11000-pixel rows are wider than the 4096 that ImageLimits::fromSettings gives by
        // default.
        wide.maxWidth = 16384;
        auto fromSmall = decodePng(*small, wide);
        auto fromQuick = decodePng(*quick, wide, &error);
        ASSERT_TRUE(fromSmall);
        ASSERT_TRUE(fromQuick) << error;
        EXPECT_EQ(fromQuick->width, c.image.width);
        EXPECT_EQ(fromQuick->pixels, fromSmall->pixels);
        // Nothing to match costs at most a ninth more than the pixels themselves.
        EXPECT_LE(quick->size(), c.image.pixels.size() * 9 / 8 + 100);
    }
}

TEST(PngTest, MalformedOrOversizedFilesFailWithAReason) {
    const std::string good = validPng();
    std::string badCrc = good;
    badCrc[30] ^= 0x55;  // inside the IHDR checksum
    std::string badData = good;
    // The last 12 bytes are the IEND chunk and the 4 before them a checksum, so 20 from the end
    // falls in the body of the chunk before IEND.
    badData[good.size() - 20] ^= 0x7F;  // inside the compressed image data
    engine::ImageLimits small;
    // The valid file is 40 x 30, so only its width breaks this limit.
    small.maxWidth = 32;
    small.maxHeight = 32;
    // Two rows of two pixels; the second row's filter byte is replaced below.
    const std::string rows = std::string("\0", 1) + std::string(8, '\x40') + std::string("\2", 1) + std::string(8, '\x01');
    std::string badFilter = rows;
    // Each row is 1 + 2 * 4 = 9 bytes, which puts the second row's filter byte at index 9. PNG
    // defines filters 0 to 4 only.
    badFilter[9] = 7;
    // A text chunk whose length claims nearly 2 GB in a file of a hundred bytes: nothing may
    // be set aside for it before the file is found short.
    std::string claimsTooMuch = withChunkAfterHeader(good, pngChunk("tEXt", "x"));
    // Offset 33 is the length field of the chunk just inserted. The value stays below 2^31, so it
    // is a length PNG permits and only the file's real size contradicts it.
    putBigEndian(claimsTooMuch, 33, 0x74524E53u);
    engine::ImageLimits smallChunks;
    // The oversized text body below is 7 + 1 + 100 = 108 bytes.
    smallChunks.maxChunkBytes = 64;

    struct Case {
        const char* what;
        std::string bytes;
        engine::ImageLimits limits;
        const char* reason;  // part of the error text
    };
    // An empty reason accepts whatever message comes, as find("") succeeds at 0; the message must
    // still not be empty. The file a row short gives 18 bytes where 2 x 3 pixels need 27. Dropping
    // the last 12 bytes removes exactly the IEND chunk.
    const Case cases[] = {
        {"empty", "", {}, "not a PNG"},
        {"not a PNG", "GIF89a this is not a png at all", {}, "not a PNG"},
        {"signature only", good.substr(0, 8), {}, "truncated"},
        {"truncated header", good.substr(0, 20), {}, "truncated"},
        {"truncated data", good.substr(0, good.size() / 2), {}, "truncated"},
        {"no end chunk", good.substr(0, good.size() - 12), {}, "truncated"},
        {"bad header checksum", badCrc, {}, "CRC"},
        {"corrupt image data", badData, {}, ""},
        {"huge dimensions", withHeaderSize(good, 100000, 100000), {}, "exceeds"},
        {"zero width", withHeaderSize(good, 0, 30), {}, ""},
        {"over the configured limit", good, small, "exceeds"},
        {"an unknown row filter", handMadeRgba(2, 2, badFilter), {}, "filter"},
        {"image data a row short", handMadeRgba(2, 3, rows), {}, "image data"},
        {"a chunk longer than the file", claimsTooMuch, {}, "truncated"},
        {"a text chunk over the chunk limit",
         withChunkAfterHeader(good, pngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(100, 'x'))),
         smallChunks, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto image = decodePng(c.bytes, c.limits, &error);
        EXPECT_FALSE(image);
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << "error was: " << error;
    }
}

TEST(PngTest, TheHeaderAloneGivesTheSize) {
    const std::string good = validPng();
    // Only the first 33 bytes are read: a header announcing 4096 x 4096 is enough to judge.
    const std::string big = withHeaderSize(good, 4096, 4096).substr(0, engine::kPngHeaderBytes);
    std::string badCrc = good;
    badCrc[30] ^= 0x55;
    // A 13-byte body gives this chunk the same length as an IHDR, so the file has the full 33
    // bytes and a valid checksum, and only the chunk type tells it apart.
    const std::string textFirst = good.substr(0, 8) + pngChunk("tEXt", std::string(13, 'x'));
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t width, height;  // 0: no size
    } cases[] = {
        {"a PNG", good, 40, 30},
        {"its header only", big, 4096, 4096},
        {"a byte short of the header", good.substr(0, engine::kPngHeaderBytes - 1), 0, 0},
        {"a bad header checksum", badCrc, 0, 0},
        {"another chunk first", textFirst, 0, 0},
        {"no pixels", withHeaderSize(good, 0, 30), 0, 0},
        {"not a PNG", "GIF89a this is not a png at all, not at all", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<engine::PngSize> size = engine::readPngSize(c.bytes);
        // A zero width in the table means no size is expected. ASSERT stops the test at a
        // mismatch.
        ASSERT_EQ(size.has_value(), c.width != 0);
        if (size) {
            EXPECT_EQ(size->width, c.width);
            EXPECT_EQ(size->height, c.height);
        }
    }
}

TEST(PngTest, SizeLimitsComeFromSettingsWithinASaneRange) {
    engine::Settings settings;
    EXPECT_EQ(engine::ImageLimits::fromSettings(settings).maxWidth, 4096);
    settings.setFromCommandLine("image_max_width", "1000");
    settings.setFromCommandLine("image_max_height", "100000");  // beyond what can be drawn: ignored
    engine::ImageLimits limits = engine::ImageLimits::fromSettings(settings);
    // The two settings are judged apart: the width is taken although the height beside it is
    // refused and stays at its default.
    EXPECT_EQ(limits.maxWidth, 1000);
    EXPECT_EQ(limits.maxHeight, 4096);
}

TEST(PngTest, EncodeRejectsAnInconsistentImage) {
    Image broken;
    broken.width = 4;
    broken.height = 4;
    // A 4 x 4 image needs 4 * 4 * 4 = 64 bytes. The encoder must notice that only 10 are there
    // before it reads rows, or it would run past the buffer.
    broken.pixels.resize(10);
    std::string error;
    EXPECT_FALSE(encodePng(broken, &error));
    EXPECT_FALSE(error.empty());
    // An image with no pixels is refused too, here without asking for the error text.
    EXPECT_FALSE(encodePng(Image{}));
}

}  // namespace
