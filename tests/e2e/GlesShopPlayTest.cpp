// The shop's scripted play drawn by the GL ES canvas (--renderer gles, headless in an
// offscreen context) against the same play drawn by the software canvas: the same trace line
// for line, and shots that differ only by rounding; and the same play run in this process
// with the GL context destroyed and made again in the middle, as a phone's host does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "engine/platform/FileSystem.h"
#include "engine/render/Image.h"
#include "engine/render/gles/GlesCanvas.h"
#include "engine/render/gles/GlesOffscreenContext.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/SceneRenderer.h"
#include "game/app/SparkleApplication.h"
#include "shell/ProgramBoot.h"
#include "shell/Runner.h"
#include "shell/Script.h"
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

// The shop's play on an engine of this process, drawn every few frames as well as at each
// shot; with `loseEvery`, the GL context is destroyed and made again every that many frames.
#if defined(SPARKLE_UNDER_EMULATION)
constexpr long kDrawEvery = 40;  // GL is interpreted there: fewer frames keep the run short
#else
constexpr long kDrawEvery = 10;
#endif
struct InProcessPlay {
    std::vector<std::string> trace;
    std::vector<engine::Image> shots;
    size_t uploadsAfterLoss = 0;  // textures the canvas sent again after the first loss
    std::string error;
};

InProcessPlay playInProcess(bool gles, int loseEvery, const fs::path& data) {
    InProcessPlay out;
    sparkle::Options options;
    options.headless = true;
    options.seed = 7;
    options.data = data.string();
    options.assets = (fs::path(std::getenv("SPARKLE_BUILD")) / "assets").string();
    auto text = engine::readWholeFile(e2e::e2eScript("shop_play.script").string());
    sparkle::ScriptError scriptError;
    auto commands = text ? sparkle::parseScript(*text, scriptError) : std::nullopt;
    if (!commands) {
        out.error = "the shop's script does not parse";
        return out;
    }
    engine::GlesOffscreenContext gl;
    if (gles && !gl.open(64, 64, &out.error)) return out;
    out.error.clear();
    auto eng = sparkle::bootEngine(options, "", nullptr, [&out](const std::string& line) { out.trace.push_back(line); });
    engine::GlesCanvas* glesCanvas = nullptr;
    std::unique_ptr<engine::Canvas> canvas = engine::makeCanvas(gles, eng->stage().designSize(), &glesCanvas);
    engine::SceneRenderer renderer(*canvas);
    renderer.attach(*eng);
    {
        SparkleApplication app(*eng);
        sparkle::connectHost(*eng, app);
        if (!app.launchInto("GamePlaySceneJewleryShop")) {
            out.error = "the shop did not start";
            return out;
        }
        long frame = 0;
        bool lost = false;
        sparkle::RunnerHooks hooks;
        hooks.shot = [&](const std::string&) {
            renderer.render(eng->stage());
            out.shots.push_back(*canvas->framebuffer());
            if (lost && glesCanvas) out.uploadsAfterLoss += glesCanvas->stats().textureUploads;
            return true;
        };
        hooks.afterFrame = [&] {
            ++frame;
            if (glesCanvas && loseEvery > 0 && frame % loseEvery == 0) {
                gl.close();
                glesCanvas->contextLost();
                std::string why;
                if (!gl.open(64, 64, &why)) return false;
                lost = true;
            }
            if (frame % kDrawEvery == 0) {
                renderer.render(eng->stage());
                if (lost && glesCanvas) out.uploadsAfterLoss += glesCanvas->stats().textureUploads;
            }
            return true;
        };
        sparkle::Runner runner(*eng, hooks, 0);
        if (!runner.run(*commands) || runner.stopped()) out.error = "the play stopped early";
        renderer.detach();
    }
    if (glesCanvas && gl.isOpen()) glesCanvas->release();
    return out;
}

TEST(GlesContextLoss, ThePlayGoesOnWhenTheContextIsDestroyedAndMadeAgain) {
    const fs::path dir = e2e::freshDir("gles-context-loss");
    struct RemovedAtEnd {
        fs::path dir;
        ~RemovedAtEnd() { fs::remove_all(dir); }
    } removed{dir};
    const InProcessPlay software = playInProcess(false, 0, dir / "software");
    ASSERT_EQ(software.error, "");
    // Lost every 200 frames: three times over the play's 700 frames, between and during its shots.
    const InProcessPlay gles = playInProcess(true, 200, dir / "gles");
    if (gles.error.find("surfaceless") != std::string::npos || gles.error.find("EGL") != std::string::npos)
        GTEST_SKIP() << "no GL ES context: " << gles.error;
    ASSERT_EQ(gles.error, "");
    EXPECT_EQ(gles.trace, software.trace);
    ASSERT_EQ(gles.shots.size(), software.shots.size());
    for (size_t i = 0; i < gles.shots.size(); ++i) {
        SCOPED_TRACE("shot " + std::to_string(i));
        int worst = 0;
        for (size_t k = 0; k < gles.shots[i].pixels.size(); ++k)
            worst = std::max(worst, std::abs(int{gles.shots[i].pixels[k]} - int{software.shots[i].pixels[k]}));
        EXPECT_LE(worst, kShotTolerance);
    }
    EXPECT_GT(gles.uploadsAfterLoss, 0u) << "the textures went up again into the new contexts";
}

}  // namespace
