// The shop's scripted play drawn by the GL ES canvas (--renderer gles, headless in an
// offscreen context) against the same play drawn by the software canvas: the same trace line
// for line, and shots that differ only by rounding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/platform/FileSystem.h"
#include "engine/render/Image.h"
#include "tests/e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;
using e2e::runSparkle;

// The GPU rounds where the software loops truncate: a channel may move by a few steps
// (measured at most 4 on this play), never by a visible amount.
constexpr int kShotTolerance = 8;

const char* const kShots[] = {"shop-0-start.png",         "shop-1-book-in.png", "shop-2-page-turned.png",
                              "shop-3-tick.png",          "shop-4-speech-bubble.png", "shop-5-popup.png"};

class GlesShopPlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = e2e::freshDir("gles-shop");
        for (const char* renderer : {"software", "gles"}) {
            fs::path dir = dir_ / renderer;
            fs::create_directories(dir);
            status_[renderer == std::string("gles")] =
                runSparkle({"--headless", "--renderer", renderer, "--start-scene", "GamePlaySceneJewleryShop", "--seed",
                            "7", "--data", (dir / "data").string(), "--trace", (dir / "trace.jsonl").string(),
                            "--script", e2e::e2eScript("shop_play.script").string()},
                           dir, true);
        }
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override {
        ASSERT_EQ(status_[0], 0) << e2e::readText(dir_ / "software" / "stderr.txt");
        if (status_[1] == 2) {
            const std::string why = e2e::readText(dir_ / "gles" / "stderr.txt");
            if (why.find("no GL ES context") != std::string::npos) GTEST_SKIP() << why;
        }
        ASSERT_EQ(status_[1], 0) << e2e::readText(dir_ / "gles" / "stderr.txt");
    }

    static std::optional<engine::Image> shot(const char* renderer, const char* name) {
        auto bytes = engine::readWholeFile((dir_ / renderer / name).string());
        if (!bytes) return std::nullopt;
        return engine::decodePng(*bytes);
    }

    static inline fs::path dir_;
    static inline int status_[2] = {-1, -1};
};

TEST_F(GlesShopPlay, TheTraceIsTheSameLineForLine) {
    const std::string software = e2e::readText(dir_ / "software" / "trace.jsonl");
    const std::string gles = e2e::readText(dir_ / "gles" / "trace.jsonl");
    ASSERT_FALSE(software.empty());
    EXPECT_EQ(gles, software);
}

TEST_F(GlesShopPlay, EveryShotMatchesTheSoftwareShotWithinRounding) {
    for (const char* name : kShots) {
        SCOPED_TRACE(name);
        auto expected = shot("software", name), actual = shot("gles", name);
        ASSERT_TRUE(expected && actual);
        ASSERT_EQ(actual->width, expected->width);
        ASSERT_EQ(actual->height, expected->height);
        int worst = 0;
        size_t over = 0;
        for (size_t i = 0; i < actual->pixels.size(); ++i) {
            const int d = std::abs(int{actual->pixels[i]} - int{expected->pixels[i]});
            worst = std::max(worst, d);
            if (d > kShotTolerance) ++over;
        }
        EXPECT_EQ(over, 0u) << "largest channel difference " << worst;
        // The frames are opaque on both paths.
        for (size_t i = 3; i < actual->pixels.size(); i += 4) ASSERT_EQ(actual->pixels[i], 255);
    }
}

}  // namespace
