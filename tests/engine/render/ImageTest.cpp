#include <gtest/gtest.h>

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

uint32_t crc32(const unsigned char* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// Rewrites the IHDR width and height of an encoded PNG and fixes its checksum.
std::string withHeaderSize(std::string png, uint32_t w, uint32_t h) {
    // signature (8) + length (4) + "IHDR" (4), then width, height, 5 more bytes, CRC.
    putBigEndian(png, 16, w);
    putBigEndian(png, 20, h);
    putBigEndian(png, 29, crc32(reinterpret_cast<const unsigned char*>(png.data()) + 12, 17));
    return png;
}

std::string validPng() {
    auto png = encodePng(rendertest::gradientImage(40, 30));
    EXPECT_TRUE(png);
    return png.value_or("");
}

TEST(PngTest, RoundTripKeepsPremultipliedPixels) {
    Image original = rendertest::gradientImage(64, 48);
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
        std::memcpy(first.data(), image->pixels.data(), 4);
        EXPECT_EQ(first, c.firstPixel);
    }
}

TEST(PngTest, MalformedOrOversizedFilesFailWithAReason) {
    const std::string good = validPng();
    std::string badCrc = good;
    badCrc[30] ^= 0x55;  // inside the IHDR checksum
    std::string badData = good;
    badData[good.size() - 20] ^= 0x7F;  // inside the compressed image data
    engine::ImageLimits small;
    small.maxWidth = 32;
    small.maxHeight = 32;

    struct Case {
        const char* what;
        std::string bytes;
        engine::ImageLimits limits;
        const char* reason;  // part of the error text
    };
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

TEST(PngTest, SizeLimitsComeFromSettingsWithinASaneRange) {
    engine::Settings settings;
    EXPECT_EQ(engine::ImageLimits::fromSettings(settings).maxWidth, 4096);
    settings.setFromCommandLine("image_max_width", "1000");
    settings.setFromCommandLine("image_max_height", "100000");  // beyond what can be drawn: ignored
    engine::ImageLimits limits = engine::ImageLimits::fromSettings(settings);
    EXPECT_EQ(limits.maxWidth, 1000);
    EXPECT_EQ(limits.maxHeight, 4096);
}

TEST(PngTest, EncodeRejectsAnInconsistentImage) {
    Image broken;
    broken.width = 4;
    broken.height = 4;
    broken.pixels.resize(10);
    std::string error;
    EXPECT_FALSE(encodePng(broken, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(encodePng(Image{}));
}

}  // namespace
