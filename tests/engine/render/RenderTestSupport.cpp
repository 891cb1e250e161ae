/*
 * Supplies the render tests with scratch directories, fixture paths, synthetic pictures and
 * comparison against stored golden images. The pictures are computed from their size alone, so
 * each run gets the same bytes, and they are premultiplied as the engine expects. Both golden
 * checks decode the stored PNG, count differing pixels through compare, and on a mismatch save the
 * actual picture for inspection before reporting the failure.
 */
#include "tests/engine/render/RenderTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/platform/FileSystem.h"

namespace fs = std::filesystem;

namespace rendertest {

TempDir::TempDir() {
    // The process id separates test programs running at the same time, and the counter separates
    // directories within one process.
    static std::atomic<int> counter{0};
    path_ = (fs::temp_directory_path() /
             ("sparkle_render_" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1))))
                .string();
    // A directory left by an earlier process with the same id would otherwise bring old files into
    // this test.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken write permission away from the directory, which would block deletion.
    // The error_code forms are used because an exception must not leave a destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string fixture(std::string_view name) {
    const char* root = std::getenv("SPARKLE_FIXTURES");
    // Without the environment variable the path is relative, so the tests must then be started
    // from the directory that contains tests/fixtures.
    return std::string(root ? root : "tests/fixtures") + "/render/" + std::string(name);
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A fatal assertion leaves only this function; the caller keeps running with the test marked
    // as failed.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

engine::Image gradientImage(int w, int h) {
    engine::Image image = engine::Image::blank(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.row(y) + x * 4;
            bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            // The divisors use max(1, ...) so that a one-pixel side does not divide by zero. At
            // width 40, an inner pixel with x = 20 gets red 255 * 20 / 39 = 130 and alpha 255 - 97
            // = 158.
            p[0] = border ? 0 : static_cast<uint8_t>(255 * x / std::max(1, w - 1));
            p[1] = border ? 0 : static_cast<uint8_t>(255 * y / std::max(1, h - 1));
            p[2] = border ? 0 : 160;
            p[3] = border ? 255 : static_cast<uint8_t>(255 - 191 * x / std::max(1, w - 1));
        }
    }
    // The channels above are straight colour, so this conversion has to come last.
    engine::premultiplyRgba(image.pixels.data(), static_cast<size_t>(w) * h);
    return image;
}

engine::Image softDot(int size) {
    engine::Image image = engine::Image::blank(size, size);
    // The centre lies between pixels for even sizes: 1.5 for size 4. An inner pixel there has d =
    // 0.35 and a = 0.65, giving 107, while a corner has d = 1.06 and is clamped to 0.
    float c = (size - 1) / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(x - c, y - c) / (size / 2.0f);
            float a = std::clamp(1.0f - d, 0.0f, 1.0f);
            auto v = static_cast<uint8_t>(std::lround(a * a * 255));
            uint8_t* p = image.row(y) + x * 4;
            // Four equal channels are white at that opacity in premultiplied form.
            p[0] = p[1] = p[2] = p[3] = v;
        }
    }
    return image;
}

engine::Image checker(int w, int h, int cell) {
    engine::Image image = engine::Image::blank(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.row(y) + x * 4;
            bool dark = ((x / cell) + (y / cell)) % 2 == 0;
            p[0] = dark ? 60 : 200;
            p[1] = dark ? 90 : 220;
            p[2] = dark ? 60 : 200;
            p[3] = 255;
        }
    }
    return image;
}

engine::Image crop(const engine::Image& image, int x, int y, int w, int h) {
    engine::Image out = engine::Image::blank(w, h);
    // Rows are copied one at a time because the source rows may be wider than the result. The
    // rectangle must lie inside the image.
    for (int row = 0; row < h; ++row) std::copy_n(image.at(x, y + row), static_cast<size_t>(w) * 4, out.row(row));
    return out;
}

Difference compare(const engine::Image& a, const engine::Image& b, int tolerance) {
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        // 256 is more than two bytes can differ, so it marks a size mismatch, and every pixel of
        // the larger image counts as different.
        d.maxChannel = 256;
        d.overTolerance = static_cast<size_t>(std::max(a.width * a.height, b.width * b.height));
        return d;
    }
    for (size_t i = 0; i < a.pixels.size(); i += 4) {
        int worst = 0;
        // A pixel is judged by its worst channel and so counts at most once. With channel
        // differences 0, 3, 0 and 1 the worst is 3, which a tolerance of 3 still accepts.
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a.pixels[i + c] - b.pixels[i + c]));
        d.maxChannel = std::max(d.maxChannel, worst);
        if (worst > tolerance) ++d.overTolerance;
    }
    return d;
}

void expectMatchesGolden(const std::string& name, const engine::Image& actual, int tolerance) {
    const std::string path = fixture("golden/" + name + ".png");
    const char* update = std::getenv("SPARKLE_UPDATE_GOLDENS");
    // Only the exact value 1 rewrites the golden, and the function then returns without comparing
    // anything.
    if (update && std::string(update) == "1") {
        fs::create_directories(fs::path(path).parent_path());
        auto png = engine::encodePng(actual);
        ASSERT_TRUE(png);
        writeFile(path, *png);
        std::printf("golden rewritten: %s\n", path.c_str());
        return;
    }
    auto bytes = engine::readWholeFile(path);
    ASSERT_TRUE(bytes) << "missing golden " << path << " (run with SPARKLE_UPDATE_GOLDENS=1 to create it)";
    auto golden = engine::decodePng(*bytes);
    ASSERT_TRUE(golden) << "unreadable golden " << path;
    Difference d = compare(*golden, actual, tolerance);
    if (d.overTolerance > 0) {
        const char* build = std::getenv("SPARKLE_BUILD");
        fs::path out = fs::path(build ? build : ".") / "render-golden-failures" / (name + ".png");
        fs::create_directories(out.parent_path());
        if (auto png = engine::encodePng(actual)) writeFile(out.string(), *png);
        ADD_FAILURE() << name << ": " << d.overTolerance << " pixels differ by more than " << tolerance
                      << " (largest difference " << d.maxChannel << "); actual image written to " << out;
    }
}

void expectNearGolden(const std::string& name, const engine::Image& actual, const Closeness& closeness) {
    const std::string path = fixture("golden/" + name + ".png");
    auto bytes = engine::readWholeFile(path);
    ASSERT_TRUE(bytes) << "missing golden " << path;
    auto golden = engine::decodePng(*bytes);
    ASSERT_TRUE(golden) << "unreadable golden " << path;
    // The sizes are asserted first, so the share below is taken over the same pixels that compare
    // visited.
    ASSERT_EQ(golden->width, actual.width);
    ASSERT_EQ(golden->height, actual.height);
    const Difference d = compare(*golden, actual, closeness.tolerance);
    const double share = static_cast<double>(d.overTolerance) / (static_cast<double>(actual.width) * actual.height);
    std::printf("%s: largest channel difference %d, %.3f%% of pixels beyond %d\n", name.c_str(), d.maxChannel,
                share * 100, closeness.tolerance);
    // Either limit alone fails the check: too many pixels beyond the tolerance, or a single
    // channel beyond the worst allowed. In a 100 by 50 image, 25 such pixels are a share of 0.005.
    if (share > closeness.share || d.maxChannel > closeness.worst) {
        const char* build = std::getenv("SPARKLE_BUILD");
        // The suffix keeps this picture from overwriting the one expectMatchesGolden saves under
        // the same name.
        fs::path out = fs::path(build ? build : ".") / "render-golden-failures" / (name + "-gles.png");
        fs::create_directories(out.parent_path());
        if (auto png = engine::encodePng(actual)) writeFile(out.string(), *png);
        ADD_FAILURE() << name << ": " << share * 100 << "% of pixels differ by more than " << closeness.tolerance
                      << " (allowed " << closeness.share * 100 << "%), largest difference " << d.maxChannel
                      << " (allowed " << closeness.worst << "); actual image written to " << out;
    }
}

}  // namespace rendertest
