// Costs of the software mixer: mixing a host buffer and decoding the game's sounds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/media/mixer/Mixer.h"
#include "engine/media/mixer/SoundDecoder.h"

namespace {

using namespace engine;

constexpr size_t kBufferFrames = 1024;

// The timed loop: `mixer` renders one buffer of kBufferFrames per iteration.
void renderBuffers(Mixer& mixer, benchmark::State& state) {
    std::vector<int16_t> out(kBufferFrames * Mixer::kChannels);
    for (auto _ : state) {
        mixer.render(out.data(), kBufferFrames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBufferFrames));
}

ClipPtr decodeOrSkip(benchmark::State& state, const char* asset) {
    std::string error;
    ClipPtr clip = decodeSoundFile(std::string(SPARKLE_ASSETS_DIR) + "/" + asset, error);
    if (!clip) state.SkipWithError(("cannot decode " + std::string(asset) + ": " + error).c_str());
    return clip;
}

// 1024 frames with the background music and 8 looping effects from the game: four at their
// own speed, four at other pitches (interpolated), spread across the stereo field.
void BM_MixerRender1024MusicAnd8Effects(benchmark::State& state) {
    ClipPtr music = decodeOrSkip(state, "sounds/bg.mp3");
    ClipPtr effectClips[] = {decodeOrSkip(state, "sounds/selection.mp3"), decodeOrSkip(state, "sounds/coins.mp3"),
                             decodeOrSkip(state, "sounds/6th-scene-tube/liquid.mp3"),
                             decodeOrSkip(state, "sounds/completion.mp3")};
    if (!music) return;
    for (const ClipPtr& c : effectClips)
        if (!c) return;
    Mixer mixer;
    mixer.playMusic(music, true);
    mixer.setMusicVolume(0.8f);
    const float pitches[] = {1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 1.25f, 1.5f, 2.0f};
    for (int i = 0; i < 8; ++i) {
        mixer.playEffect(static_cast<EffectId>(i + 1), effectClips[i % 4], true, pitches[i],
                         static_cast<float>(i) / 3.5f - 1.0f, 0.7f);
    }
    renderBuffers(mixer, state);
}
BENCHMARK(BM_MixerRender1024MusicAnd8Effects)->Unit(benchmark::kMicrosecond);

// The floor: 1024 frames of silence.
void BM_MixerRender1024Idle(benchmark::State& state) {
    Mixer mixer;
    renderBuffers(mixer, state);
}
BENCHMARK(BM_MixerRender1024Idle)->Unit(benchmark::kMicrosecond);

// Decoding (and converting to 44.1 kHz) one sound file of the game, as the first play of it does.
void BM_DecodeSound(benchmark::State& state, const char* asset) {
    const std::string path = std::string(SPARKLE_ASSETS_DIR) + "/" + asset;
    size_t frames = 0;
    for (auto _ : state) {
        std::string error;
        ClipPtr clip = decodeSoundFile(path, error);
        if (!clip) {
            state.SkipWithError(("cannot decode " + path + ": " + error).c_str());
            return;
        }
        frames = clip->frames();
        benchmark::DoNotOptimize(clip.get());
    }
    state.counters["seconds"] = static_cast<double>(frames) / Mixer::kSampleRate;
}
// A typical short effect (0.16 s), a voice line, and the 12 s background music.
BENCHMARK_CAPTURE(BM_DecodeSound, effect, "sounds/selection.mp3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeSound, voice, "sounds/3rd-scene-call/speaking-popups/plz_make_this.mp3")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeSound, music, "sounds/bg.mp3")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
