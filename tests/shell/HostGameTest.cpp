// The game as a host activity drives it: how the host's elapsed time becomes frames, what the
// background does to them, and how touches with pointer ids become the game's one touch.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/media/mixer/MixerAudio.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Settings.h"
#include "engine/render/gles/GlesCanvas.h"
#include "engine/render/gles/GlesOffscreenContext.h"
#include "engine/runtime/Engine.h"
#include "shell/jni/HostGame.h"

namespace sparkle::jni {
namespace {

namespace fs = std::filesystem;

// Drives HostGame the way a host activity would: start it from a HostGameConfig, feed it elapsed
// seconds, pass it touches, and draw into a pixel buffer or on a GL surface. The fixture takes its
// assets from under SPARKLE_BUILD, so that variable must be set before the tests run. A folder
// named after the process holds what a test writes, such as a trace, a settings file or a store,
// and goes away afterwards. Tests that need a plain 1080 by 1920 game call start(); the others
// fill in a config themselves to reach settings, the first scene or a refusal.
class HostGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogToStderr(false);
        dir = fs::path(std::getenv("SPARKLE_BUILD")) / "host-game-test" / std::to_string(::getpid());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        engine::setLogToStderr(true);
    }
    // A failed start is reported with the game's own error and comes back as null. EXPECT is used
    // because ASSERT cannot leave a function that returns a value.
    std::unique_ptr<HostGame> start(std::string trace = {}) {
        HostGameConfig c;
        c.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
        c.width = 1080;
        c.height = 1920;
        c.tracePath = std::move(trace);
        std::string error;
        auto game = HostGame::start(std::move(c), &error);
        EXPECT_TRUE(game) << error;
        return game;
    }
    fs::path dir;
};

// The game runs at 30 frames a second. A tick of 0.05 s is worth 1.5 frames: the first call runs 1
// and keeps half a frame, the second has 2.0 and runs 2, the third runs 1 again. A stall of 2 s
// would be 60 frames, but 4 run, and the single frame on the next tick shows that the other 56
// were dropped and not saved up.
TEST_F(HostGameTest, ElapsedTimeBecomesWholeFramesWithoutCatchingUpLongGaps) {
    constexpr double f = 1.0 / 30;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<double> elapsed;
        std::vector<int> frames;  // per call
    };
    const Case cases[] = {
        {"at the frame rate", {f, f, f}, {1, 1, 1}},
        {"a 60 Hz host", {f / 2, f / 2, f / 2, f / 2}, {0, 1, 0, 1}},
        {"uneven ticks carry the remainder", {0.05, 0.05, 0.05}, {1, 2, 1}},
        {"a stall runs four frames and drops the rest", {2.0, f}, {4, 1}},
        {"nonsense times run nothing", {-1, nan, inf, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new game per case, so that a remainder kept from one case cannot add a frame to the
        // next.
        auto game = start();
        std::vector<int> got;
        for (double e : c.elapsed) got.push_back(game->advance(e));
        EXPECT_EQ(got, c.frames);
    }
}

// While paused, advance() runs nothing and also keeps no time. If the 10 s were saved, the first
// call after resume() would run several frames instead of one.
TEST_F(HostGameTest, TheBackgroundStopsFramesAndItsTimeIsNotMadeUp) {
    auto game = start();
    ASSERT_EQ(game->advance(1.0 / 30), 1);
    game->pause();
    EXPECT_TRUE(game->paused());
    EXPECT_EQ(game->advance(1.0 / 30), 0);
    EXPECT_EQ(game->advance(10), 0);
    EXPECT_EQ(game->frameCount(), 1u);
    game->resume();
    EXPECT_EQ(game->advance(1.0 / 30), 1);
    EXPECT_EQ(game->frameCount(), 2u);
}

// The host's pause is where a phone may end the process: the store's log is folded into its
// file and cut back there (what is left is the new log's header and its one page).
TEST_F(HostGameTest, ThePauseFoldsTheStoresLogIntoItsFile) {
    HostGameConfig c;
    c.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
    c.writableDir = dir.string();
    std::string error;
    auto game = HostGame::start(std::move(c), &error);
    ASSERT_TRUE(game) << error;
    ASSERT_EQ(game->advance(1.0 / 30), 1);  // the launch writes its values
    const fs::path log = dir / "store.sqlite-wal";
    constexpr std::uintmax_t kHeaderAndOnePage = 32 + 24 + 4096;
    ASSERT_GT(fs::file_size(log), 4 * kHeaderAndOnePage);
    game->pause();
    EXPECT_LE(fs::file_size(log), kHeaderAndOnePage);
}

// The pixels map to a design area of 640 by 960 with y pointing up, each axis scaled by itself: x
// 540 gives 540 * 640 / 1080 = 320, and y 1920, the bottom edge, gives 0. Pointer 3 owns the touch
// until it goes up, so nothing of pointer 4 reaches the trace. The cancel comes with id 9 and
// still ends the touch of pointer 5, whose later up is then ignored. A down at a NaN position
// starts no touch.
TEST_F(HostGameTest, TheFirstPointerIsFollowedAndOthersAreIgnored) {
    const fs::path trace = dir / "trace.jsonl";
    {
        auto game = start(trace.string());
        // Surface pixels: (540, 960) is the design area's centre, (0, 1920) its bottom left.
        game->touch(TouchAction::Down, 3, 540, 960);
        game->touch(TouchAction::Down, 4, 100, 100);   // a second finger
        game->touch(TouchAction::Move, 4, 120, 100);
        game->touch(TouchAction::Move, 3, 0, 1920);
        game->touch(TouchAction::Up, 4, 120, 100);
        game->touch(TouchAction::Up, 3, 0, 1920);
        game->touch(TouchAction::Cancel, 3, 0, 0);     // no touch is down: nothing to cancel
        game->touch(TouchAction::Down, 5, 1080, 0);
        game->touch(TouchAction::Cancel, 9, 1080, 0);  // a cancel takes the whole gesture
        game->touch(TouchAction::Up, 5, 1080, 0);
        game->touch(TouchAction::Down, 6, std::nanf(""), 5);
        game->advance(1.0 / 30);
    }
    // The trace is read after the block above has destroyed the game, so the file is finished by
    // then.
    std::ifstream in(trace);
    std::vector<std::string> touches;
    // Cutting each line at "phase" leaves out what stands before it, so that the comparison covers
    // phase and position alone.
    for (std::string line; std::getline(in, line);)
        if (line.find("\"ev\":\"touch\"") != std::string::npos) touches.push_back(line.substr(line.find("\"phase\"")));
    const std::vector<std::string> expected = {
        R"("phase":"down","x":320,"y":480})", R"("phase":"move","x":0,"y":0})",
        R"("phase":"up","x":0,"y":0})",       R"("phase":"down","x":640,"y":960})",
        R"("phase":"cancel","x":640,"y":960})",
    };
    EXPECT_EQ(touches, expected);
}

// Settings come from two places with a fixed precedence, and the store must last from one game to
// the next. The inner block ends the first game before the second one opens the same folder.
TEST_F(HostGameTest, BootsWithTheHostsSettingsTheSettingsFileAndAStoreInTheWritableFolder) {
    std::ofstream(dir / "settings.conf") << "promo_host = http://127.0.0.1:9\nprivacy_host = http://127.0.0.1:7\n";
    HostGameConfig c;
    c.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
    c.writableDir = dir.string();
    c.settings = {{"promo_host", "http://127.0.0.1:8"}};
    {
        auto game = HostGame::start(std::move(c), nullptr);
        ASSERT_TRUE(game);
        // The host's own settings beat the file's; the file gives the rest.
        EXPECT_EQ(game->engine().settings().get("promo_host"), "http://127.0.0.1:8");
        EXPECT_EQ(game->engine().settings().get("privacy_host"), "http://127.0.0.1:7");
        game->engine().store().setInt("kCollectedCoins", 15);
    }
    HostGameConfig again;
    again.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
    again.writableDir = dir.string();
    auto game = HostGame::start(std::move(again), nullptr);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->engine().store().getInt("kCollectedCoins"), 15);
}

TEST_F(HostGameTest, TheGlPathDrawsWithTheGlCanvasAndSurvivesAContextLoss) {
    // Declared before the game, so the context is destroyed after it and is still there while the
    // game is torn down.
    auto context = std::make_unique<engine::GlesOffscreenContext>();
    std::string why;
    if (!context->open(1080, 1920, &why)) GTEST_SKIP() << "no GL ES context: " << why;
    HostGameConfig c;
    c.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
    c.width = 1080;
    c.height = 1920;
    c.startScene = "GamePlaySceneJewleryShop";
    auto game = HostGame::start(std::move(c), nullptr);
    ASSERT_TRUE(game);
    // Plays one second of the scene before the first comparison.
    for (int i = 0; i < 30; ++i) game->advance(1.0 / 30);
    std::vector<uint8_t> buffer(1080 * 4 * 1920);
    // The same moment on both paths: the buffer first, then the GL surface (a new surface
    // redraws without a game frame).
    auto bothPaths = [&](const char* when) {
        // An ASSERT that fails in here leaves the lambda, not the test, which goes on with the
        // line after the call.
        SCOPED_TRACE(when);
        ASSERT_EQ(game->advance(1.0 / 30), 1);
        ASSERT_TRUE(game->drawInto(buffer.data(), buffer.size(), 1080 * 4));
        game->resize(1080, 1920);
        ASSERT_TRUE(game->drawOnGl(&why)) << why;
        const engine::Image gl = context->readPixels();
        ASSERT_EQ(gl.pixels.size(), buffer.size());
        size_t beyond = 0;
        // Alpha, the fourth byte of a pixel, is left out. The buffer has 1080 * 4 * 1920 =
        // 8,294,400 bytes, so fewer than 8294 colour values may be off by more than 16.
        for (size_t i = 0; i < buffer.size(); ++i)
            if (i % 4 != 3 && std::abs(int(gl.pixels[i]) - int(buffer[i])) > 16) ++beyond;
        // The two canvases differ by rounding and outline placement only.
        EXPECT_LT(beyond, buffer.size() / 1000) << beyond << " channel values differ by more than 16";
    };
    bothPaths("first GL frame");
    ASSERT_NE(game->glCanvas(), nullptr);
    EXPECT_GT(game->glCanvas()->stats().textureUploads, 0u);
    bothPaths("steady state");
    // Zero here, after a count above zero for the first drawing, shows that the numbers belong to
    // the latest drawing and are no running total. Textures already uploaded are used again.
    EXPECT_EQ(game->glCanvas()->stats().textureUploads, 0u);
    EXPECT_GT(game->glCanvas()->stats().drawCalls, 0u);
    // The host's surface goes away and comes back: everything goes up again.
    game->glContextLost();
    // The game has been told of the loss first, so it does not go on using textures of the old
    // context. The new one has none of them, which is why uploads are expected again below.
    context = std::make_unique<engine::GlesOffscreenContext>();
    ASSERT_TRUE(context->open(1080, 1920, &why)) << why;
    bothPaths("after the context was lost");
    EXPECT_GT(game->glCanvas()->stats().textureUploads, 0u);
}

TEST_F(HostGameTest, AMemoryTrimLetsGoOfWhatCanBeMadeAgainAndTheSceneGoesOn) {
    HostGameConfig c;
    c.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
    c.width = 640;
    c.height = 960;
    c.mixAudio = true;
    c.sampleRate = 48000;
    auto game = HostGame::start(std::move(c), nullptr);
    ASSERT_TRUE(game);
    ASSERT_EQ(game->audioMixer()->sampleRate(), 48000);
    // The launch into the main menu: the splash's pictures are shown no more, sounds decoded.
    for (int i = 0; i < 300; ++i) game->advance(1.0 / 30);
    auto* audio = dynamic_cast<engine::MixerAudio*>(&game->engine().audio());
    ASSERT_NE(audio, nullptr);
    audio->waitForDecodes();
    ASSERT_TRUE(game->audioMixer()->isMusicPlaying());
    std::vector<uint8_t> before(640 * 4 * 960), after(before.size());
    ASSERT_TRUE(game->drawInto(before.data(), before.size(), 640 * 4));

    const TrimReport none = game->trimMemory(kTrimRunningModerate - 1);
    EXPECT_EQ(none.textures + none.soundBytes, 0u);
    EXPECT_FALSE(none.fonts);
    const TrimReport moderate = game->trimMemory(kTrimRunningModerate);
    EXPECT_GT(moderate.textures, 0u) << "the splash's pictures were kept";
    EXPECT_EQ(moderate.soundBytes, 0u);
    EXPECT_FALSE(moderate.fonts);
    const TrimReport critical = game->trimMemory(kTrimRunningCritical);
    EXPECT_GT(critical.soundBytes, 0u);
    EXPECT_TRUE(critical.fonts);
    EXPECT_EQ(audio->loader().cachedCount(), 0u);

    // The same picture, the music still playing, and the game goes on.
    game->resize(640, 960);
    ASSERT_TRUE(game->drawInto(after.data(), after.size(), 640 * 4));
    EXPECT_TRUE(before == after) << "the trim changed the picture";
    EXPECT_TRUE(game->audioMixer()->isMusicPlaying());
    const uint64_t frames = game->frameCount();
    EXPECT_EQ(game->advance(1.0 / 30), 1);
    EXPECT_EQ(game->frameCount(), frames + 1);
    ASSERT_TRUE(game->drawInto(after.data(), after.size(), 640 * 4));
}

TEST_F(HostGameTest, RefusesWhatCannotStart) {
    struct Case {
        const char* what;
        void (*change)(HostGameConfig&);
    };
    const Case cases[] = {
        {"no surface", [](HostGameConfig& c) { c.width = 0; }},
        {"a setting without a name", [](HostGameConfig& c) { c.settings.emplace_back("", "x"); }},
        {"a trace that is a folder", [](HostGameConfig& c) { c.tracePath = c.assetRoot; }},
        {"an unknown first scene", [](HostGameConfig& c) { c.startScene = "NoSuchScene"; }},
        {"no output rate", [](HostGameConfig& c) { c.sampleRate = 0; }},
        // A pack that is not there or not whole would run as a blank game.
        {"a missing asset pack", [](HostGameConfig& c) { c.assetRoot = "/nonexistent/assets"; }},
        {"a folder that is no pack", [](HostGameConfig& c) { c.assetRoot += "/Adloading"; }},
        {"an archive that is no pack", [](HostGameConfig& c) { c.assetRoot += "/Adloading/bar.png"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostGameConfig config;
        config.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
        c.change(config);
        const std::string root = config.assetRoot;
        std::string error;
        EXPECT_EQ(HostGame::start(std::move(config), &error), nullptr);
        EXPECT_FALSE(error.empty());
        if (root.find("assets/") != std::string::npos || root.starts_with("/nonexistent")) {
            EXPECT_EQ(error.rfind("asset pack " + root, 0), 0u) << error;
        }
    }
}

// The pack as the asset tool writes it into a zip (under assets/, as in an app package): the
// game starts from it and draws the same frames as from the folder.
TEST_F(HostGameTest, StartsFromAnArchiveAndDrawsAsFromTheFolder) {
    const std::string build = std::getenv("SPARKLE_BUILD");
    std::vector<uint8_t> frames[2];
    const std::string roots[2] = {build + "/assets", build + "/assets.zip"};
    for (int i = 0; i < 2; ++i) {
        HostGameConfig c;
        c.assetRoot = roots[i];
        std::string error;
        auto game = HostGame::start(std::move(c), &error);
        ASSERT_TRUE(game) << error;
        EXPECT_TRUE(game->engine().files().assetRootIsArchive() == (i == 1));
        for (int f = 0; f < 90; ++f) game->advance(1.0 / 30);
        frames[i].resize(640 * 960 * 4);
        ASSERT_TRUE(game->drawInto(frames[i].data(), frames[i].size(), 640 * 4));
    }
    EXPECT_TRUE(frames[0] == frames[1]) << "the archive's frame differs from the folder's";
}

}  // namespace
}  // namespace sparkle::jni
