#include "engine/media/mixer/Mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/media/mixer/ClipCache.h"
#include "engine/media/mixer/MixerAudio.h"
#include "engine/media/mixer/SoundDecoder.h"
#include "engine/platform/FileSystem.h"
#include "tests/engine/support/ZipBuilder.h"

namespace engine {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A clip whose samples are f(frame, channel).
ClipPtr makeClip(size_t frames, int channels, const std::function<int(size_t, int)>& f) {
    auto clip = std::make_shared<SoundClip>();
    clip->channels = channels;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) clip->samples.push_back(static_cast<int16_t>(f(i, c)));
    return clip;
}
ClipPtr constantClip(size_t frames, int value) {
    return makeClip(frames, 1, [value](size_t, int) { return value; });
}
// Distinct, signed values, so that order, offsets and scaling all show.
int rampAt(size_t i, int c) { return static_cast<int>((i * 37 + static_cast<size_t>(c) * 5000) % 20000) - 10000; }

std::vector<int16_t> pull(Mixer& mixer, size_t frames) {
    std::vector<int16_t> out(frames * 2, 12345);  // anything not written would show
    EXPECT_EQ(mixer.render(out.data(), frames), frames);
    return out;
}
// Frames in which either side is not silent.
size_t soundingFrames(const std::vector<int16_t>& pcm) {
    size_t n = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) n += (pcm[i] != 0 || pcm[i + 1] != 0);
    return n;
}
bool silent(const std::vector<int16_t>& pcm) { return soundingFrames(pcm) == 0; }

// ---- the mixing core, on clips made in the test ----

TEST(Mixer, EffectSamplesAreScaledByGainAndSplitByPan) {
    struct Case {
        int channels;
        float pan;
        float gain;
        double left;  // expected share of the clip's left (or only) channel on the left
        double right;
    };
    const double c8 = std::cos(kPi / 8), s8 = std::sin(kPi / 8);
    const Case cases[] = {
        {1, -1.0f, 1.0f, 1.0, 0.0},
        {1, 1.0f, 1.0f, 0.0, 1.0},
        {1, 0.0f, 1.0f, std::sqrt(0.5), std::sqrt(0.5)},  // constant power: -3 dB on each side
        {1, -0.5f, 0.5f, 0.5 * c8, 0.5 * s8},
        {1, 0.25f, 0.0f, 0.0, 0.0},
        {2, 0.0f, 1.0f, 1.0, 1.0},  // a stereo clip keeps its sides in the centre
        {2, 1.0f, 0.8f, 0.0, 0.8},
        {2, -0.5f, 1.0f, 1.0, std::sqrt(2.0) * s8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("channels " + std::to_string(c.channels) + " pan " + std::to_string(c.pan) + " gain " +
                     std::to_string(c.gain));
        Mixer mixer;
        ClipPtr clip = makeClip(600, c.channels, rampAt);
        mixer.playEffect(1, clip, false, 1.0f, c.pan, c.gain);
        auto out = pull(mixer, 700);
        for (size_t i = 0; i < 600; ++i) {
            const double l = clip->samples[i * static_cast<size_t>(c.channels)];
            const double r = clip->samples[i * static_cast<size_t>(c.channels) + static_cast<size_t>(c.channels - 1)];
            ASSERT_NEAR(out[2 * i], l * c.left, 1.0) << "frame " << i;
            ASSERT_NEAR(out[2 * i + 1], r * c.right, 1.0) << "frame " << i;
        }
        EXPECT_TRUE(silent({out.begin() + 1200, out.end()}));
    }
}

TEST(Mixer, PitchIsPlaybackSpeed) {
    struct Case {
        float pitch;
        size_t frames;  // frames the 1000-frame clip lasts
    };
    for (Case c : {Case{1.0f, 1000}, Case{2.0f, 500}, Case{0.5f, 2000}, Case{3.0f, 334}, Case{1.5f, 667}}) {
        SCOPED_TRACE("pitch " + std::to_string(c.pitch));
        Mixer mixer;
        mixer.playEffect(7, constantClip(1000, 8000), false, c.pitch, -1.0f, 1.0f);
        auto out = pull(mixer, 2500);
        EXPECT_EQ(soundingFrames(out), c.frames);
        EXPECT_TRUE(silent({out.begin() + static_cast<std::ptrdiff_t>(2 * c.frames), out.end()}));
        EXPECT_FALSE(mixer.isEffectPlaying(7));
    }

    // Between two frames the value is interpolated linearly.
    Mixer mixer;
    mixer.playEffect(1, makeClip(4, 1, [](size_t i, int) { return static_cast<int>(i) * 1000; }), false, 0.25f, -1.0f,
                     1.0f);
    auto out = pull(mixer, 16);
    const int expected[] = {0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000, 2250, 2500, 2750, 3000, 3000, 3000, 3000};
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(out[2 * i], expected[i]) << "frame " << i;
}

TEST(Mixer, LoopingEffectKeepsGoingAndOneShotEndsInSilence) {
    Mixer mixer;
    ClipPtr loop = makeClip(100, 1, rampAt);
    mixer.playEffect(1, loop, true, 1.0f, -1.0f, 1.0f);
    mixer.playEffect(2, constantClip(100, 3000), false, 1.0f, 1.0f, 1.0f);
    // Rendered in uneven pieces, so the wrap lands inside a call and across calls.
    std::vector<int16_t> out;
    for (size_t piece : {37u, 300u, 1u, 662u}) {
        auto part = pull(mixer, piece);
        out.insert(out.end(), part.begin(), part.end());
    }
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(out[2 * i], loop->samples[i % 100]) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], i < 100 ? 3000 : 0) << "frame " << i;
    }
    EXPECT_TRUE(mixer.isEffectPlaying(1));
    EXPECT_FALSE(mixer.isEffectPlaying(2));
    EXPECT_EQ(mixer.playingEffectCount(), 1u);

    // A looping voice played faster wraps between frames too, and never stops by itself.
    Mixer fast;
    fast.playEffect(3, makeClip(10, 1, rampAt), true, 2.5f, 0.0f, 1.0f);
    EXPECT_EQ(soundingFrames(pull(fast, 5000)), 5000u);
    EXPECT_TRUE(fast.isEffectPlaying(3));
}

TEST(Mixer, StopsSilenceAtOnce) {
    struct Case {
        const char* what;
        std::function<void(Mixer&)> stop;
        int left, right;  // what still sounds after the stop
    };
    // Music 1000 on both sides, effect 1 at 200 on the left, effect 2 at 30 on the right.
    const Case cases[] = {
        {"stopEffect", [](Mixer& m) { m.stopEffect(1); }, 1000, 1030},
        {"stopEffect of an unknown id", [](Mixer& m) { m.stopEffect(99); }, 1200, 1030},
        {"stopAllEffects", [](Mixer& m) { m.stopAllEffects(); }, 1000, 1000},
        {"stopMusic", [](Mixer& m) { m.stopMusic(); }, 200, 30},
        {"stopAll", [](Mixer& m) { m.stopAll(); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mixer mixer;
        mixer.playMusic(constantClip(50, 1000), true);
        mixer.playEffect(1, constantClip(50, 200), true, 1.0f, -1.0f, 1.0f);
        mixer.playEffect(2, constantClip(50, 30), true, 1.0f, 1.0f, 1.0f);
        auto before = pull(mixer, 333);
        EXPECT_EQ(before[664], 1200);
        EXPECT_EQ(before[665], 1030);
        c.stop(mixer);
        auto after = pull(mixer, 64);
        for (size_t i = 0; i < 64; ++i) {
            ASSERT_EQ(after[2 * i], c.left) << "frame " << i;
            ASSERT_EQ(after[2 * i + 1], c.right) << "frame " << i;
        }
    }
}

TEST(Mixer, MusicVolumeScalesTheMusicOnly) {
    Mixer mixer;
    mixer.playMusic(constantClip(10, 10000), true);
    mixer.playEffect(1, constantClip(10, 4000), true, 1.0f, -1.0f, 1.0f);
    for (auto [volume, left, right] : {std::tuple{1.0f, 14000, 10000}, std::tuple{0.25f, 6500, 2500},
                                       std::tuple{0.0f, 4000, 0}, std::tuple{NAN, 4000, 0}}) {
        SCOPED_TRACE(volume);
        mixer.setMusicVolume(volume);
        auto out = pull(mixer, 32);
        EXPECT_EQ(out[62], left);
        EXPECT_EQ(out[63], right);
    }
    EXPECT_TRUE(mixer.isMusicPlaying());  // at volume 0 the music goes on
}

TEST(Mixer, LoudVoicesSaturateInsteadOfWrapping) {
    struct Case {
        int value;
        int voices;
        int16_t expected;
    };
    for (Case c : {Case{30000, 8, 32767}, Case{-30000, 8, -32768}, Case{16384, 2, 32767}, Case{-16384, 2, -32768},
                   Case{16383, 2, 32766}}) {
        SCOPED_TRACE(std::to_string(c.voices) + " x " + std::to_string(c.value));
        Mixer mixer;
        for (int v = 0; v < c.voices; ++v)
            mixer.playEffect(static_cast<EffectId>(v + 1), constantClip(64, c.value), true, 1.0f, -1.0f, 1.0f);
        auto out = pull(mixer, 64);
        for (size_t i = 0; i < 64; ++i) ASSERT_EQ(out[2 * i], c.expected) << "frame " << i;
    }
    // Music at full scale under a loud effect, on both sides.
    Mixer mixer;
    mixer.playMusic(makeClip(8, 2, [](size_t, int c) { return c == 0 ? 32767 : -32768; }), true);
    mixer.playEffect(1, makeClip(8, 2, [](size_t, int c) { return c == 0 ? 20000 : -20000; }), true, 1.0f, 0.0f, 1.0f);
    auto out = pull(mixer, 8);
    EXPECT_EQ(out[14], 32767);
    EXPECT_EQ(out[15], -32768);
}

TEST(Mixer, NewMusicStartsFromItsFirstFrame) {
    Mixer mixer;
    ClipPtr a = makeClip(500, 1, rampAt);
    mixer.playMusic(a, false);
    pull(mixer, 123);
    mixer.playMusic(a, false);  // the same clip again starts over
    auto out = pull(mixer, 500);
    for (size_t i = 0; i < 500; ++i) ASSERT_EQ(out[2 * i], a->samples[i]) << "frame " << i;
    EXPECT_FALSE(mixer.isMusicPlaying());  // played once, to its end
    EXPECT_TRUE(silent(pull(mixer, 100)));

    mixer.playMusic(constantClip(10, 777), true);
    pull(mixer, 5);
    mixer.playMusic(constantClip(10, -5), true);  // another replaces it
    auto next = pull(mixer, 20);
    EXPECT_EQ(next[0], -5);
    EXPECT_EQ(next[39], -5);
}

TEST(Mixer, RenderOfNothing) {
    Mixer mixer;
    EXPECT_TRUE(silent(pull(mixer, 1000)));
    EXPECT_EQ(mixer.render(nullptr, 10), 0u);
    int16_t none[1];
    EXPECT_EQ(mixer.render(none, 0), 0u);
    mixer.playEffect(1, std::make_shared<SoundClip>(), true, 1.0f, 0.0f, 1.0f);  // an empty clip ends at once
    EXPECT_TRUE(silent(pull(mixer, 10)));
    EXPECT_FALSE(mixer.isEffectPlaying(1));
}

TEST(ClipCache, DropsTheLeastRecentlyUsedClipFirst) {
    ClipCache cache(3000);  // room for three clips of 1000 bytes
    auto clip = [] { return constantClip(500, 1); };
    cache.insert("a", clip());
    cache.insert("b", clip());
    cache.insert("c", clip());
    EXPECT_NE(cache.find("a"), nullptr);  // a is now the most recent, b the oldest
    cache.insert("d", clip());
    EXPECT_FALSE(cache.contains("b"));
    for (const char* kept : {"a", "c", "d"}) EXPECT_TRUE(cache.contains(kept)) << kept;
    EXPECT_EQ(cache.bytes(), 3000u);

    cache.insert("big", constantClip(1400, 1));  // 2800 bytes: every other clip makes room
    EXPECT_TRUE(cache.contains("big"));
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.bytes(), 2800u);

    cache.insert("huge", constantClip(2000, 1));  // larger than the budget: not kept, nothing dropped
    EXPECT_FALSE(cache.contains("huge"));
    EXPECT_TRUE(cache.contains("big"));

    cache.insert("big", clip());  // replacing a path counts its new size only
    EXPECT_EQ(cache.bytes(), 1000u);
    EXPECT_EQ(cache.find("nothing"), nullptr);
}

// ---- decoding and the player, on MP3 files ----

std::string fixture(const char* name) { return std::string(std::getenv("SPARKLE_FIXTURES")) + "/media/" + name; }
std::string builtFixture(const char* name) { return std::string(SPARKLE_MIXER_FIXTURES) + "/" + name; }

// The frequency of channel `c` over the middle half of the clip, from its upward zero crossings.
double frequencyOf(const SoundClip& clip, int c, int rate) {
    const size_t frames = clip.frames();
    const size_t from = frames / 4, to = frames * 3 / 4;
    int crossings = 0;
    bool below = false;
    for (size_t i = from; i < to; ++i) {
        int v = clip.samples[i * static_cast<size_t>(clip.channels) + static_cast<size_t>(c)];
        if (v < -300) below = true;
        if (below && v > 300) {
            ++crossings;
            below = false;
        }
    }
    return crossings * static_cast<double>(rate) / static_cast<double>(to - from);
}

TEST(SoundDecoder, DecodesToTheHostsOutputRateKeepingChannels) {
    struct Case {
        std::string path;
        int channels;
        double seconds;
        double left, right;  // tone frequencies
    };
    const Case cases[] = {
        // Mono 22.05 kHz, as the game's sounds: 18 frames of 576 samples (the file has no
        // header that would trim the encoder's delay and padding).
        {fixture("tone.mp3"), 1, 18 * 576 / 22050.0, 660, 660},
        {builtFixture("stereo48k.mp3"), 2, 0.3, 440, 1320},  // stereo 48 kHz, trimmed to its length
    };
    for (int rate : {44100, 48000}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path + " at " + std::to_string(rate));
            std::string error;
            ClipPtr clip = decodeSoundFile(c.path, rate, error);
            ASSERT_NE(clip, nullptr) << error;
            EXPECT_EQ(clip->channels, c.channels);
            EXPECT_NEAR(static_cast<double>(clip->frames()) / rate, c.seconds, 0.002);
            EXPECT_NEAR(frequencyOf(*clip, 0, rate), c.left, c.left * 0.03);
            EXPECT_NEAR(frequencyOf(*clip, c.channels - 1, rate), c.right, c.right * 0.03);
        }
    }
}

TEST(SoundDecoder, ResamplesByLinearInterpolation) {
    // Mono 22.05 kHz to 44.1 kHz: every other frame lies halfway; the last one holds.
    EXPECT_EQ(resampleLinear({0, 100, -100}, 1, 22050, 44100), (std::vector<int16_t>{0, 50, 100, 0, -100, -100}));
    // Stereo stays interleaved.
    EXPECT_EQ(resampleLinear({0, 1000, 10, 1010}, 2, 22050, 44100),
              (std::vector<int16_t>{0, 1000, 5, 1005, 10, 1010, 10, 1010}));
    // Downward: 3 frames at 48 kHz cover 2.76 frames at 44.1 kHz, so 3 come out.
    EXPECT_EQ(resampleLinear({0, 480, 960}, 1, 48000, 44100).size(), 3u);
    EXPECT_EQ(resampleLinear({32767, -32768}, 1, 8000, 44100).front(), 32767);
    EXPECT_TRUE(resampleLinear({}, 1, 22050, 44100).empty());
}

// A player on the media fixtures, with a capturing trace and a quiet log.
class MixerAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        files_.setAssetRoot(std::string(std::getenv("SPARKLE_FIXTURES")) + "/media");
        setLogToStderr(false);
        files_.setTrace(&trace_);
        audio_ = std::make_unique<MixerAudio>(files_);
        audio_->setTrace(&trace_);
        trace_.startCapture();
    }
    void TearDown() override {
        audio_.reset();
        setLogToStderr(true);
    }
    std::vector<int16_t> pull(size_t frames) { return engine::pull(*audio_->mixer(), frames); }

    Trace trace_;
    FileSystem files_;
    std::unique_ptr<MixerAudio> audio_;
};

TEST_F(MixerAudioTest, PlaysEffectsAndMusicFromFiles) {
    // Preloaded, as a scene does when it is built: the plays below start at once.
    audio_->preload("tone.mp3");
    audio_->waitForDecodes();
    EffectId left = audio_->playEffect("tone.mp3", true, 1, -1, 1);
    EXPECT_EQ(left, 1u);
    auto out = pull(8820);
    size_t leftSounding = 0;
    for (size_t i = 0; i < 8820; ++i) {
        leftSounding += out[2 * i] != 0;
        ASSERT_EQ(out[2 * i + 1], 0) << "frame " << i;  // panned hard left
    }
    EXPECT_GT(leftSounding, 5000u);  // the tone starts after the encoder's delay

    EffectId right = audio_->playEffect("tone.mp3", false, 2, 1, 0.5f);
    EXPECT_EQ(audio_->loader().cachedCount(), 1u);  // decoded once, played twice
    EXPECT_TRUE(audio_->mixer()->isEffectPlaying(right));
    audio_->stopEffect(left);
    EXPECT_FALSE(audio_->mixer()->isEffectPlaying(left));
    out = pull(1000);
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(out[2 * i], 0) << "frame " << i;
    audio_->stopAllEffects();
    EXPECT_TRUE(silent(pull(100)));

    audio_->playMusic("tone.mp3", false);
    EXPECT_TRUE(audio_->mixer()->isMusicPlaying());
    EXPECT_FALSE(silent(pull(4410)));
    audio_->setMusicVolume(0);
    EXPECT_TRUE(silent(pull(1000)));
    audio_->setMusicVolume(1);
    audio_->stopMusic();
    EXPECT_TRUE(silent(pull(1000)));

    auto effects = trace_.capturedOfKind("effect");
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[1], R"({"t":0,"ev":"effect","file":"tone.mp3","loop":false,"id":2})");
    EXPECT_EQ(trace_.capturedOfKind("music").size(), 1u);
}

TEST_F(MixerAudioTest, UndecodableOrMissingFilePlaysNothing) {
    namespace fs = std::filesystem;
    const fs::path empty = fs::temp_directory_path() / ("mixer-empty-" + std::to_string(::getpid()) + ".mp3");
    std::ofstream(empty).close();
    LogCapture logs;
    const std::vector<std::string> names{"garbage.mp3", "missing.mp3", empty.string()};
    for (const std::string& name : names) audio_->preload(name);
    audio_->preload("tone.mp3");
    audio_->waitForDecodes();
    EXPECT_TRUE(trace_.capturedOfKind("missing").empty()) << "a preload reported a missing file";
    audio_->playMusic("tone.mp3", true);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(audio_->playEffect(name, false, 1, 0, 1), 0u);
        EXPECT_EQ(audio_->playEffect(name, true, 1, 0, 1), 0u);
        audio_->playMusic(name, true);
    }
    fs::remove(empty);
    EXPECT_EQ(audio_->mixer()->playingEffectCount(), 0u);
    EXPECT_TRUE(trace_.capturedOfKind("effect").empty());
    EXPECT_EQ(trace_.capturedOfKind("music").size(), 1u);  // only the good one
    EXPECT_TRUE(logs.contains("cannot decode sound"));
    EXPECT_TRUE(logs.contains("garbage.mp3"));
    EXPECT_EQ(trace_.capturedOfKind("missing").size(), 1u);

    // The music that played goes on, untouched by the failed starts.
    EXPECT_TRUE(audio_->mixer()->isMusicPlaying());
    audio_->stopMusic();
    EXPECT_TRUE(silent(pull(500)));
    // A failed play hands out no id.
    EXPECT_EQ(audio_->playEffect("tone.mp3", false, 1, 0, 1), 1u);
}

// Sounds inside an app package (one stored, one deflated) decode on the worker from the
// archive's bytes and sound exactly as the same files from a folder.
TEST_F(MixerAudioTest, SoundsFromAnArchivePlayAsFromAFolder) {
    namespace fs = std::filesystem;
    auto readFile = [](const std::string& path) { return readWholeFile(path).value_or(""); };
    const fs::path apk = fs::temp_directory_path() / ("sparkle-mixer-" + std::to_string(::getpid()) + ".apk");
    test_support::buildZip({{"assets/sounds/tone.mp3", readFile(fixture("tone.mp3")), false},
                            {"assets/sounds/stereo.mp3", readFile(builtFixture("stereo48k.mp3")), true}})
        .writeTo(apk);
    FileSystem folder;
    folder.setAssetRoot((fs::temp_directory_path() / ("sparkle-mixer-" + std::to_string(::getpid()))).string());
    fs::create_directories(fs::path(folder.assetRoot()) / "sounds");
    fs::copy_file(fixture("tone.mp3"), fs::path(folder.assetRoot()) / "sounds/tone.mp3");
    fs::copy_file(builtFixture("stereo48k.mp3"), fs::path(folder.assetRoot()) / "sounds/stereo.mp3");
    FileSystem archive;
    std::string error;
    ASSERT_TRUE(archive.openAssetRoot(apk.string(), error)) << error;

    std::vector<int16_t> heard[2];
    FileSystem* roots[2] = {&folder, &archive};
    for (int i = 0; i < 2; ++i) {
        MixerAudio audio(*roots[i], 48000);
        audio.playMusic("sounds/stereo.mp3", false);
        audio.playEffect("sounds/tone.mp3", false, 1, 0.5f, 1);
        audio.waitForDecodes();
        EXPECT_EQ(audio.waitingPlays(), 0u);
        heard[i] = engine::pull(*audio.mixer(), 9600);
    }
    EXPECT_FALSE(silent(heard[0]));
    EXPECT_TRUE(heard[0] == heard[1]) << "the archive's sounds differ from the folder's";
    fs::remove(apk);
    fs::remove_all(folder.assetRoot());
}

TEST_F(MixerAudioTest, APlayThatWouldWaitStartsWhenItsDecodeIsDone) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> decodes{0};
    audio_ = std::make_unique<MixerAudio>(files_, 48000, MixerAudio::kDefaultCacheBytes,
                                          [gate, &decodes](const std::string& path, int rate, std::string& error) {
                                              gate.wait();
                                              ++decodes;
                                              return decodeSoundFile(path, rate, error);
                                          });
    audio_->setTrace(&trace_);
    EXPECT_EQ(audio_->mixer()->sampleRate(), 48000);

    // The decoder is held: every call returns at once, and nothing sounds yet.
    const EffectId kept = audio_->playEffect("tone.mp3", true, 1, 0, 1);
    const EffectId stopped = audio_->playEffect("tone.mp3", true, 1, 0, 1);
    audio_->playMusic("tone.mp3", true);
    audio_->stopMusic();
    audio_->stopEffect(stopped);
    EXPECT_NE(kept, 0u);
    EXPECT_NE(stopped, 0u);
    EXPECT_EQ(audio_->waitingPlays(), 1u);
    EXPECT_TRUE(silent(pull(1000)));
    EXPECT_EQ(trace_.capturedOfKind("effect").size(), 2u);  // traced when asked, as any play

    release.set_value();
    audio_->waitForDecodes();
    EXPECT_EQ(decodes.load(), 1);
    EXPECT_EQ(audio_->waitingPlays(), 0u);
    EXPECT_TRUE(audio_->mixer()->isEffectPlaying(kept));
    EXPECT_FALSE(audio_->mixer()->isEffectPlaying(stopped));
    EXPECT_FALSE(audio_->mixer()->isMusicPlaying()) << "a stop before the decode was done did not hold";
    EXPECT_FALSE(silent(pull(8000)));
}

TEST_F(MixerAudioTest, RendersFromAnotherThreadWhileTheGamePlaysAndAfterItEnds) {
    std::shared_ptr<Mixer> mixer = audio_->mixer();
    std::atomic<bool> gameOver{false};
    std::atomic<bool> stop{false};
    std::atomic<int> pulls{0};
    std::atomic<int> loudAfterEnd{0};
    // The host's audio thread: pulls buffers until told to stop, holding the mixer only.
    std::thread host([&] {
        std::vector<int16_t> buffer(2 * 256);
        while (!stop.load()) {
            const bool ended = gameOver.load();
            mixer->render(buffer.data(), 256);
            if (ended && !silent(buffer)) ++loudAfterEnd;
            ++pulls;
            std::this_thread::yield();
        }
    });

    audio_->playMusic("tone.mp3", true);
    std::vector<EffectId> ids;
    for (int i = 0; i < 300; ++i) {
        ids.push_back(audio_->playEffect("tone.mp3", i % 3 == 0, 0.5f + static_cast<float>(i % 7) * 0.25f,
                                         static_cast<float>(i % 5) * 0.5f - 1.0f, 0.3f));
        if (i % 4 == 1) audio_->stopEffect(ids[static_cast<size_t>(i) / 2]);
        if (i % 50 == 49) audio_->stopAllEffects();
        if (i % 60 == 0) audio_->setMusicVolume(static_cast<float>(i % 120) / 120.0f);
        if (i % 90 == 45) audio_->playMusic("tone.mp3", i % 180 == 45);
    }
    // Let the host pull at least once more while everything plays.
    for (int seen = pulls.load(); pulls.load() < seen + 2;) std::this_thread::yield();
    audio_.reset();  // the game ends while the host still renders
    gameOver = true;
    for (int seen = pulls.load(); pulls.load() < seen + 3;) std::this_thread::yield();
    stop = true;
    host.join();

    EXPECT_EQ(loudAfterEnd.load(), 0);
    EXPECT_FALSE(mixer->isMusicPlaying());
    EXPECT_EQ(mixer->playingEffectCount(), 0u);
    EXPECT_EQ(mixer.use_count(), 1);
}

}  // namespace
}  // namespace engine
