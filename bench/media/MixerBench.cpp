// Costs of the software mixer: mixing a host buffer, decoding the game's sounds, and what a
// sound's first play costs the game's thread.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/media/mixer/Mixer.h"
#include "engine/media/mixer/MixerAudio.h"
#include "engine/media/mixer/SoundDecoder.h"
#include "engine/platform/FileSystem.h"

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
    ClipPtr clip = decodeSoundFile(std::string(SPARKLE_ASSETS_DIR) + "/" + asset, Mixer::kDefaultSampleRate, error);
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
        ClipPtr clip = decodeSoundFile(path, Mixer::kDefaultSampleRate, error);
        if (!clip) {
            state.SkipWithError(("cannot decode " + path + ": " + error).c_str());
            return;
        }
        frames = clip->frames();
        benchmark::DoNotOptimize(clip.get());
    }
    state.counters["seconds"] = static_cast<double>(frames) / Mixer::kDefaultSampleRate;
}
// A typical short effect (0.16 s), a voice line, and the 12 s background music.
BENCHMARK_CAPTURE(BM_DecodeSound, effect, "sounds/selection.mp3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeSound, voice, "sounds/3rd-scene-call/speaking-popups/plz_make_this.mp3")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeSound, music, "sounds/bg.mp3")->Unit(benchmark::kMillisecond);

// A sound's first play, as long as it holds up the game's thread, at a phone's 48 kHz. Each
// iteration makes a new player (untimed), so the counts are fixed.
enum class FirstPlay {
    DecodedOnPlay,  // the play decodes the file then and there (what the player did before)
    Preloaded,      // the scene's build asked for it and the worker has decoded it
    Waiting,        // asked for while the worker still decodes it: the play only waits in line
};

void BM_FirstPlay(benchmark::State& state, const char* asset, bool music, FirstPlay how) {
    constexpr int kRate = 48000;
    setLogToStderr(false);
    FileSystem files;
    files.setAssetRoot(SPARKLE_ASSETS_DIR);
    const std::string path = std::string(SPARKLE_ASSETS_DIR) + "/" + asset;
    for (auto _ : state) {
        state.PauseTiming();
        Mixer mixer(kRate);
        auto audio = std::make_unique<MixerAudio>(files, kRate);
        if (how == FirstPlay::Preloaded) {
            audio->preload(asset);
            audio->waitForDecodes();
        }
        state.ResumeTiming();
        if (how == FirstPlay::DecodedOnPlay) {
            std::string error;
            ClipPtr clip = decodeSoundFile(path, kRate, error);
            if (!clip) {
                state.SkipWithError(("cannot decode " + path + ": " + error).c_str());
                return;
            }
            if (music)
                mixer.playMusic(std::move(clip), true);
            else
                mixer.playEffect(1, std::move(clip), false, 1, 0, 1);
        } else if (music) {
            audio->playMusic(asset, true);
        } else {
            benchmark::DoNotOptimize(audio->playEffect(asset, false, 1, 0, 1));
        }
        state.PauseTiming();
        audio->waitForDecodes();
        if (how != FirstPlay::DecodedOnPlay &&
            !(music ? audio->mixer()->isMusicPlaying() : audio->mixer()->playingEffectCount() == 1)) {
            state.SkipWithError(("the first play of " + path + " did not sound").c_str());
            return;
        }
        audio.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_FirstPlay, effect_decoded_on_play, "sounds/selection.mp3", false, FirstPlay::DecodedOnPlay)
    ->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK_CAPTURE(BM_FirstPlay, effect_preloaded, "sounds/selection.mp3", false, FirstPlay::Preloaded)
    ->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK_CAPTURE(BM_FirstPlay, effect_waiting, "sounds/selection.mp3", false, FirstPlay::Waiting)
    ->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK_CAPTURE(BM_FirstPlay, music_decoded_on_play, "sounds/bg.mp3", true, FirstPlay::DecodedOnPlay)
    ->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_FirstPlay, music_preloaded, "sounds/bg.mp3", true, FirstPlay::Preloaded)
    ->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_FirstPlay, music_waiting, "sounds/bg.mp3", true, FirstPlay::Waiting)
    ->Unit(benchmark::kMicrosecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
