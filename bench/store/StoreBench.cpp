// Store speed: single writes as the game makes them (each one committed on its own), reads,
// pausing and opening a store. Each write benchmark times every write on the calling thread
// (the game's) and reports the per-write median and tail as counters (in microseconds) beside
// the mean time: 1,000 writes for the short runs, 20,000 for the long ones, which cross many
// checkpoints. The long runs write back to back (a loop that never rests, the worst case for
// the writer) and in bursts of 20 with a frame's rest (33 ms) between, as the game writes: a
// scene's values or a coin in one frame, then frames without a write. (That one takes 35 s.)
//
// The store file goes under $TMPDIR (or /tmp); point TMPDIR at the disk to measure.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/store/MemoryStore.h"
#include "engine/store/sqlite/SqliteStore.h"

namespace {

using engine::KeyValueStore;
using engine::SqliteStore;

constexpr int kWrites = 1000;
constexpr int kLongRun = 20000;
constexpr int kKeys = 40;  // about as many keys as the game keeps

class BenchDir {
public:
    BenchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/sparkle-store-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~BenchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::vector<std::string> keyNames() {
    std::vector<std::string> keys;
    for (int i = 0; i < kKeys; ++i) keys.push_back("benchKey" + std::to_string(i));
    return keys;
}

void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[static_cast<size_t>(q * static_cast<double>(micros.size() - 1))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p90_us"] = at(0.9);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
    state.counters["over_1ms"] = static_cast<double>(micros.end() - std::upper_bound(micros.begin(), micros.end(), 1000.0));
}

// Times each call of `op(i)` on its own.
template <typename Op>
void timeEach(benchmark::State& state, Op op) {
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(state.max_iterations));
    int i = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        op(i++);
        auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    reportPercentiles(state, micros);
}

// 20,000 writes of the coin total's kind; with `burst`, a rest of a frame (untimed) after every
// `burst` writes.
void longRun(benchmark::State& state, int burst) {
    BenchDir dir;
    SqliteStore store(dir.path());
    if (!store.persistent()) state.SkipWithError("the store file could not be opened");
    auto keys = keyNames();
    std::vector<double> micros;
    micros.reserve(kLongRun);
    int i = 0;
    for (auto _ : state) {
        if (burst > 0 && i > 0 && i % burst == 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
            state.ResumeTiming();
        }
        auto start = std::chrono::steady_clock::now();
        store.setInt(keys[static_cast<size_t>(i % kKeys)], i);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        ++i;
    }
    reportPercentiles(state, micros);
#ifndef SPARKLE_STORE_WITHOUT_PAUSE
    state.counters["held_back"] = static_cast<double>(store.writesHeldBack());
#endif
}

void BM_SqliteSetIntBackToBack(benchmark::State& state) { longRun(state, 0); }
BENCHMARK(BM_SqliteSetIntBackToBack)->Iterations(kLongRun)->Unit(benchmark::kMicrosecond);

void BM_SqliteSetIntInBursts(benchmark::State& state) { longRun(state, 20); }
BENCHMARK(BM_SqliteSetIntInBursts)->Iterations(kLongRun)->Unit(benchmark::kMicrosecond);

void BM_SqliteSetInt(benchmark::State& state) {
    BenchDir dir;
    SqliteStore store(dir.path());
    if (!store.persistent()) state.SkipWithError("the store file could not be opened");
    auto keys = keyNames();
    timeEach(state, [&](int i) { store.setInt(keys[static_cast<size_t>(i % kKeys)], i); });
}
BENCHMARK(BM_SqliteSetInt)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);

void BM_SqliteSetString(benchmark::State& state) {
    BenchDir dir;
    SqliteStore store(dir.path());
    if (!store.persistent()) state.SkipWithError("the store file could not be opened");
    auto keys = keyNames();
    std::string value = "/data/data/app/files/adImage.png#";
    timeEach(state, [&](int i) {
        value.back() = static_cast<char>('a' + i % 26);
        store.setString(keys[static_cast<size_t>(i % kKeys)], value);
    });
}
BENCHMARK(BM_SqliteSetString)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);

void BM_SqliteGetInt(benchmark::State& state) {
    BenchDir dir;
    SqliteStore store(dir.path());
    auto keys = keyNames();
    for (int i = 0; i < kKeys; ++i) store.setInt(keys[static_cast<size_t>(i)], i);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(store.getInt(keys[static_cast<size_t>(i++ % kKeys)]));
}
BENCHMARK(BM_SqliteGetInt);

void BM_MemorySetInt(benchmark::State& state) {
    engine::MemoryStore store;
    auto keys = keyNames();
    int i = 0;
    for (auto _ : state) {
        store.setInt(keys[static_cast<size_t>(i % kKeys)], i);
        ++i;
    }
}
BENCHMARK(BM_MemorySetInt);

#ifndef SPARKLE_STORE_WITHOUT_PAUSE
// Going to the background after a scene's worth of writes (25): what pause costs the game's
// thread, syncs included.
void BM_SqlitePause(benchmark::State& state) {
    BenchDir dir;
    SqliteStore store(dir.path());
    if (!store.persistent()) state.SkipWithError("the store file could not be opened");
    auto keys = keyNames();
    int n = 0;
    std::vector<double> micros;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 25; ++i, ++n) store.setInt(keys[static_cast<size_t>(n % kKeys)], n);
        store.settle();
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        store.pause();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_SqlitePause)->Iterations(200)->Unit(benchmark::kMicrosecond);
#endif

// Opening a store of the game's size: what start-up pays.
void BM_SqliteOpen(benchmark::State& state) {
    BenchDir dir;
    {
        SqliteStore store(dir.path());
        auto keys = keyNames();
        for (int i = 0; i < kKeys; ++i) store.setInt(keys[static_cast<size_t>(i)], i);
    }
    for (auto _ : state) {
        SqliteStore store(dir.path());
        benchmark::DoNotOptimize(store.persistent());
    }
}
BENCHMARK(BM_SqliteOpen)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    engine::setLogToStderr(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
