#pragma once
// An engine per test with a temporary asset folder of small generated pictures and a
// temporary writable directory, plus golden-image comparison against tests/fixtures/nodes.
//
// Regenerate the goldens with SPARKLE_REGEN_GOLDENS=1 (then look at every image written).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/platform/FileSystem.h"
#include "engine/render/Image.h"
#include "engine/scene/RenderServices.h"
#include "tests/engine/support/EngineFixture.h"

namespace engine::testing {

inline std::string fixturesDir() {
    const char* dir = std::getenv("SPARKLE_FIXTURES");
    return std::string(dir ? dir : "tests/fixtures") + "/nodes";
}

// Solid and patterned pictures written as PNG files.
struct Painter {
    // A w x h picture filled by fn(x, y) -> straight RGBA (y from the top).
    template <class Fn>
    static Image paint(int w, int h, Fn fn) {
        Image img = Image::blank(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Color4B c = fn(x, y);
                uint8_t* p = img.row(y) + x * 4;
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
        premultiplyRgba(img.pixels.data(), static_cast<size_t>(w) * h);
        return img;
    }
};

inline bool writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

class NodesFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // One folder per test, named after it; a parametrised test's name ("Name/3") holds a
        // "/", which would make a subfolder that TearDown removes without its parent.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        root_ = std::filesystem::temp_directory_path() / ("sparkle-nodes-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "assets");
        std::filesystem::create_directories(root_ / "data");
        engine().files().setAssetRoot((root_ / "assets").string());
        engine().files().setWritableDir((root_ / "data").string());
        writeAssets();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    std::string assetPath(const std::string& name) const { return (root_ / "assets" / name).string(); }
    void addAsset(const std::string& name, const std::string& bytes) { writeFile(assetPath(name), bytes); }
    void addImage(const std::string& name, const Image& img) { addAsset(name, *encodePng(img)); }

    // The pictures every test may use:
    //   arrow.png  64x32: red left half, green right half, a white band along the top
    //   white.png  32x32 opaque white;  bar.png 100x20 orange;  dot.png 16x16 soft dot
    //   sheet.png + sheet.plist: frames "a.png" (blue, 16x16) and "b.png" (yellow, 24x16)
    void writeAssets() {
        addImage("arrow.png", Painter::paint(64, 32, [](int x, int y) {
                     if (y < 6) return Color4B{255, 255, 255, 255};
                     return x < 32 ? Color4B{220, 30, 30, 255} : Color4B{30, 200, 60, 255};
                 }));
        addImage("white.png", Painter::paint(32, 32, [](int, int) { return Color4B{255, 255, 255, 255}; }));
        addImage("bar.png", Painter::paint(100, 20, [](int, int) { return Color4B{250, 150, 20, 255}; }));
        addImage("dot.png", Painter::paint(16, 16, [](int x, int y) {
                     float dx = x - 7.5f, dy = y - 7.5f;
                     float d = std::sqrt(dx * dx + dy * dy) / 8.0f;
                     auto a = static_cast<uint8_t>(std::clamp(1.0f - d, 0.0f, 1.0f) * 255);
                     return Color4B{255, 255, 255, a};
                 }));
        addImage("sheet.png", Painter::paint(40, 16, [](int x, int) {
                     return x < 16 ? Color4B{40, 60, 230, 255} : Color4B{240, 220, 30, 255};
                 }));
        addAsset("sheet.plist", R"(<?xml version="1.0"?><plist version="1.0"><dict>
  <key>format</key><string>sparkle-frames</string><key>version</key><integer>1</integer>
  <key>image</key><string>sheet.png</string>
  <key>frames</key><dict>
    <key>a.png</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>
      <key>w</key><integer>16</integer><key>h</key><integer>16</integer></dict>
    <key>b.png</key><dict><key>x</key><integer>16</integer><key>y</key><integer>0</integer>
      <key>w</key><integer>24</integer><key>h</key><integer>16</integer></dict>
  </dict></dict></plist>)");
    }

    // Compares a framebuffer with the golden `name` (premultiplied channels, each within
    // `tolerance`, or all but `shareOff` of them for a picture drawn another way); with
    // SPARKLE_REGEN_GOLDENS=1 writes the golden instead.
    void expectGolden(const Image& frame, const std::string& name, int tolerance, double shareOff = 0) {
        const std::string path = fixturesDir() + "/" + name + ".png";
        const char* regen = std::getenv("SPARKLE_REGEN_GOLDENS");
        if (regen && std::string(regen) == "1") {
            ASSERT_TRUE(writeFile(path, *encodePng(frame))) << path;
            return;
        }
        auto bytes = readWholeFile(path);
        ASSERT_TRUE(bytes) << "no golden " << path << " (run with SPARKLE_REGEN_GOLDENS=1)";
        std::string why;
        auto golden = decodePng(*bytes, {}, &why);
        ASSERT_TRUE(golden) << path << ": " << why;
        ASSERT_EQ(golden->width, frame.width);
        ASSERT_EQ(golden->height, frame.height);
        int worst = 0;
        size_t off = 0, at = 0;
        for (size_t i = 0; i < frame.pixels.size(); ++i) {
            int d = std::abs(int(frame.pixels[i]) - int(golden->pixels[i]));
            if (d > tolerance) ++off;
            if (d > worst) worst = d, at = i;
        }
        const auto allowed = static_cast<size_t>(shareOff * static_cast<double>(frame.pixels.size()));
        if (shareOff > 0)
            std::printf("%s: worst channel difference %d, %.3f%% of channels beyond %d\n", name.c_str(), worst,
                        100.0 * static_cast<double>(off) / static_cast<double>(frame.pixels.size()), tolerance);
        EXPECT_LE(off, allowed) << name << ": " << off << " channels differ by more than " << tolerance
                                << " (worst " << worst << " at pixel " << (at / 4) % frame.width << ","
                                << (at / 4) / frame.width << ")";
        if (off > allowed) writeFile(std::string(std::getenv("SPARKLE_BUILD") ? std::getenv("SPARKLE_BUILD") : ".") +
                                   "/" + name + ".actual.png",
                               *encodePng(frame));
    }

    std::filesystem::path root_;
};

}  // namespace engine::testing
