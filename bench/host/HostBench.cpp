// The cost of one frame call of the host library on the jewelry shop at 1080 x 1920: the
// whole call on the buffer path (a game frame, the software canvas, the stretch into the
// host's memory) and on the GL ES path (a game frame, the GL ES canvas into its target, one
// quad over the surface; its draw calls and texture uploads of the last frame are counters),
// and the hand-overs alone (the stretch, beside its memory floor; uploading a whole frame and
// drawing it as a quad). Wall time includes Mesa's drawing threads (the GL calls wait for them); the CPU column
// is the calling thread's alone. The shop is advanced past its start so the frames show the scene at rest with its
// particles running.

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Image.h"
#include "engine/render/gles/GlesCanvas.h"
#include "engine/render/gles/GlesFramePresenter.h"
#include "engine/render/gles/GlesOffscreenContext.h"
#include "engine/render/pixman/Stretch.h"
#include "shell/jni/HostGame.h"

namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr double kFrame = 1.0 / 30;

std::unique_ptr<sparkle::jni::HostGame> shop(int width = kWidth, int height = kHeight) {
    engine::setLogToStderr(false);
    sparkle::jni::HostGameConfig config;
    config.assetRoot = SPARKLE_ASSETS_DIR;
    config.width = width;
    config.height = height;
    config.startScene = "GamePlaySceneJewleryShop";
    auto game = sparkle::jni::HostGame::start(std::move(config), nullptr);
    if (game)
        for (int i = 0; i < 7 * 30; ++i) game->advance(kFrame);
    return game;
}

// At the phone's 1080 x 1920, and into a buffer of the design size (640 x 960) that the
// system's compositor would scale.
void BM_FrameCallBuffer(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    auto game = shop(width, height);
    if (!game) return state.SkipWithError("the shop did not start");
    std::vector<uint8_t> surface(static_cast<size_t>(width) * 4 * height);
    for (auto _ : state) {
        game->advance(kFrame);
        if (!game->drawInto(surface.data(), surface.size(), static_cast<size_t>(width) * 4))
            return state.SkipWithError("not drawn");
        benchmark::DoNotOptimize(surface.data());
    }
}
BENCHMARK(BM_FrameCallBuffer)->Args({kWidth, kHeight})->Args({640, 960})->Unit(benchmark::kMillisecond);

void BM_FrameCallGl(benchmark::State& state) {
    engine::GlesOffscreenContext context;
    std::string why;
    if (!context.open(kWidth, kHeight, &why)) return state.SkipWithError(why.c_str());
    auto game = shop();
    if (!game) return state.SkipWithError("the shop did not start");
    game->drawOnGl();  // the first GL frame uploads every texture
    for (auto _ : state) {
        game->advance(kFrame);
        if (!game->drawOnGl()) return state.SkipWithError("not drawn");
        // Mesa's software GL draws on threads of its own: waiting for them puts their work
        // in the wall time, while the CPU column stays the calling thread's, which is what
        // the call costs the game's thread on a phone.
        glFinish();
    }
    state.counters["draw_calls"] = static_cast<double>(game->glCanvas()->stats().drawCalls);
    state.counters["uploads"] = static_cast<double>(game->glCanvas()->stats().textureUploads);
}
BENCHMARK(BM_FrameCallGl)->Unit(benchmark::kMillisecond);

// The hand-overs alone, on a frame of the shop.
void BM_StretchIntoHostMemory(benchmark::State& state) {
    std::vector<uint8_t> surface(static_cast<size_t>(kWidth) * 4 * kHeight);
    engine::Image frame = engine::Image::blank(640, 960);
    for (auto _ : state) {
        engine::stretchFrame(frame, surface.data(), kWidth, kHeight, static_cast<size_t>(kWidth) * 4);
        benchmark::DoNotOptimize(surface.data());
    }
}
BENCHMARK(BM_StretchIntoHostMemory)->Unit(benchmark::kMillisecond);

// The stretch's memory floor: every surface row written from the frame's bytes (read 2.46 MB,
// write 8.29 MB), with no arithmetic.
void BM_StretchFloorCopy(benchmark::State& state) {
    std::vector<uint8_t> surface(static_cast<size_t>(kWidth) * 4 * kHeight);
    engine::Image frame = engine::Image::blank(640, 960);
    const size_t row = static_cast<size_t>(kWidth) * 4, span = frame.pixels.size() - row;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(surface.data() + y * row, frame.pixels.data() + (y * row) % span, row);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StretchFloorCopy)->Unit(benchmark::kMillisecond);

void BM_PresentOnGl(benchmark::State& state) {
    engine::GlesOffscreenContext context;
    std::string why;
    if (!context.open(kWidth, kHeight, &why)) return state.SkipWithError(why.c_str());
    engine::Image frame = engine::Image::blank(640, 960);
    engine::GlesFramePresenter presenter;
    for (auto _ : state) {
        if (!presenter.present(frame, kWidth, kHeight)) return state.SkipWithError("not presented");
        glFinish();
    }
    presenter.release();
}
BENCHMARK(BM_PresentOnGl)->Unit(benchmark::kMillisecond);

// create and destroy: the boot, the first scene built, and the end.
void BM_CreateAndDestroy(benchmark::State& state) {
    engine::setLogToStderr(false);
    for (auto _ : state) {
        sparkle::jni::HostGameConfig config;
        config.assetRoot = SPARKLE_ASSETS_DIR;
        config.width = kWidth;
        config.height = kHeight;
        auto game = sparkle::jni::HostGame::start(std::move(config), nullptr);
        if (!game) return state.SkipWithError("the game did not start");
        game.reset();
    }
}
BENCHMARK(BM_CreateAndDestroy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
