// The asset root as a folder against the same pack in a zip archive. Each benchmark runs once
// per root, named after it: /0 the folder, /1 the archive.
//   BM_TextureLoad   a 640 x 960 background read and decoded into a texture (TextureCache::reload)
//   BM_TextureRead   the same picture's bytes alone (stored in the archive: copied out in place)
//   BM_DeflatedRead  a frame list's bytes (deflated in the archive: inflated and checked)
//   BM_OpenRoot      setting the root (for the archive: mapping it and checking its directory)
//   BM_CheckPack     checking the whole pack against its manifest, as every start does

#include <benchmark/benchmark.h>

#include <string>

#include "engine/platform/FileSystem.h"
#include "engine/render/TextureCache.h"

namespace {

const char* rootFor(const benchmark::State& state) { return state.range(0) == 0 ? SPARKLE_ASSETS_DIR : SPARKLE_ASSETS_ZIP; }

bool open(engine::FileSystem& files, benchmark::State& state) {
    std::string error;
    if (files.openAssetRoot(rootFor(state), error)) return true;
    state.SkipWithError(error.c_str());
    return false;
}

void readBench(benchmark::State& state, const char* name) {
    engine::FileSystem files;
    if (!open(files, state)) return;
    const auto path = files.resolve(name);
    if (!path) return state.SkipWithError("no such asset");
    size_t bytes = 0;
    for (auto _ : state) {
        auto data = files.readResolved(*path);
        benchmark::DoNotOptimize(data);
        bytes += data ? data->size() : 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_TextureLoad(benchmark::State& state) {
    engine::FileSystem files;
    if (!open(files, state)) return;
    engine::TextureCache textures(files);
    for (auto _ : state) {
        auto texture = textures.reload("Adloading/bg.png");
        if (!texture) return state.SkipWithError("no texture");
        benchmark::DoNotOptimize(texture);
    }
}
BENCHMARK(BM_TextureLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TextureRead(benchmark::State& state) { readBench(state, "Adloading/bg.png"); }
BENCHMARK(BM_TextureRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DeflatedRead(benchmark::State& state) { readBench(state, "Adloading/title.plist"); }
BENCHMARK(BM_DeflatedRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OpenRoot(benchmark::State& state) {
    for (auto _ : state) {
        engine::FileSystem files;
        if (!open(files, state)) return;
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_OpenRoot)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CheckPack(benchmark::State& state) {
    for (auto _ : state) {
        std::string why = engine::checkAssetPack(rootFor(state));
        if (!why.empty()) return state.SkipWithError(why.c_str());
    }
}
BENCHMARK(BM_CheckPack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
