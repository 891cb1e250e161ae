/*
 * Plays fixture files and reads back effect ids, playing state, mixer volumes, stream position,
 * log lines and captured trace events. The fixture opens one player per test over a file system
 * that the test can still change, and both report into the same Trace. A test then drives the
 * player directly and checks what it returned against what was traced. The last test does without
 * the fixture because it has to control when the first player opens.
 */
#include "engine/media/sdl/SdlAudio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/FileSystem.h"
#include "tests/engine/support/ZipBuilder.h"

namespace engine {
namespace {

// The real mixer on SDL's dummy driver (no sound card needed), with the media fixtures.
class SdlAudioTest : public ::testing::Test {
protected:
    // SDL reads the driver name when its audio starts, so the variable is set before open. If an
    // assertion here fails, gtest skips the test body but still runs TearDown.
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        const char* fixtures = std::getenv("SPARKLE_FIXTURES");
        // Building a std::string from a null pointer is undefined, so an unset variable has to end
        // the setup here.
        ASSERT_NE(fixtures, nullptr);
        files_.setAssetRoot(std::string(fixtures) + "/media");
        setLogToStderr(false);
        files_.setTrace(&trace_);
        trace_.startCapture();
        audio_ = SdlAudio::open(files_);
        ASSERT_NE(audio_, nullptr);
        audio_->setTrace(&trace_);
    }
    void TearDown() override {
        audio_.reset();
        // The stderr switch outlives the fixture, so it is turned back on for whatever test runs
        // next.
        setLogToStderr(true);
    }

    // Members are destroyed in reverse order, so the trace outlives the file system and the
    // player, which both hold a pointer to it.
    Trace trace_;
    FileSystem files_;
    std::unique_ptr<SdlAudio> audio_;
};

TEST_F(SdlAudioTest, PlaysMp3AsEffectAndAsMusic) {
    EffectId once = audio_->playEffect("tone.mp3", false, 1, -0.5f, 0.8f);
    EffectId loop = audio_->playEffect("tone.mp3", true, 1, 0.5f, 1);
    EXPECT_EQ(once, 1u);
    EXPECT_EQ(loop, 2u);
    EXPECT_EQ(audio_->cachedEffectCount(), 1u);  // decoded once, played twice
    EXPECT_TRUE(audio_->isEffectPlaying(loop));
    audio_->stopEffect(loop);
    EXPECT_FALSE(audio_->isEffectPlaying(loop));

    audio_->playMusic("tone.mp3", true);
    EXPECT_TRUE(audio_->isMusicPlaying());
    audio_->playMusic("tone.mp3", true);  // restart of the same file
    EXPECT_TRUE(audio_->isMusicPlaying());
    audio_->setMusicVolume(0.25f);
    audio_->stopMusic();
    EXPECT_FALSE(audio_->isMusicPlaying());

    auto effects = trace_.capturedOfKind("effect");
    ASSERT_EQ(effects.size(), 2u);
    // Index 1 is the looping call, hence id 2; pan and gain are not part of the event.
    EXPECT_EQ(effects[1], R"({"t":0,"ev":"effect","file":"tone.mp3","loop":true,"id":2})");
    // Restarting the same file counts as a second music event.
    EXPECT_EQ(trace_.capturedOfKind("music").size(), 2u);
    EXPECT_EQ(trace_.capturedOfKind("music_volume").size(), 1u);
}

// With the asset root an archive, effects and music decode from the entry's bytes.
TEST_F(SdlAudioTest, PlaysFromAnArchive) {
    // The process id keeps test runs that share the temp directory from writing the same archive.
    const auto apk = std::filesystem::temp_directory_path() / ("sparkle-sdl-" + std::to_string(::getpid()) + ".apk");
    auto tone = readWholeFile(std::string(std::getenv("SPARKLE_FIXTURES")) + "/media/tone.mp3");
    ASSERT_TRUE(tone);
    test_support::buildZip({{"assets/sounds/tone.mp3", *tone, true}}).writeTo(apk);
    std::string error;
    // The root changes after the player was opened, so names have to be resolved through files_ at
    // play time. The entry sits under assets/, yet it is played as sounds/tone.mp3.
    ASSERT_TRUE(files_.openAssetRoot(apk.string(), error)) << error;
    EXPECT_EQ(audio_->playEffect("sounds/tone.mp3", false, 1, 0, 1), 1u);
    audio_->playMusic("sounds/tone.mp3", false);
    EXPECT_TRUE(audio_->isMusicPlaying());
    EXPECT_TRUE(trace_.capturedOfKind("missing").empty());
    audio_->stopMusic();
    std::filesystem::remove(apk);
}

TEST_F(SdlAudioTest, UndecodableFilePlaysNothing) {
    LogCapture logs;
    EXPECT_EQ(audio_->playEffect("garbage.mp3", false, 1, 0, 1), 0u);
    // The repeat checks that a failed load fails again and takes no id; if failures used ids up,
    // the good effect at the end would get 3.
    EXPECT_EQ(audio_->playEffect("garbage.mp3", false, 1, 0, 1), 0u);
    audio_->playMusic("garbage.mp3", true);
    EXPECT_FALSE(audio_->isMusicPlaying());
    EXPECT_TRUE(trace_.capturedOfKind("effect").empty());
    EXPECT_TRUE(trace_.capturedOfKind("music").empty());
    EXPECT_TRUE(logs.contains("cannot decode sound effect"));
    EXPECT_TRUE(logs.contains("cannot decode music"));
    // The next good effect still gets the first id.
    EXPECT_EQ(audio_->playEffect("tone.mp3", false, 1, 0, 1), 1u);
}

TEST_F(SdlAudioTest, OtherPitchPlaysAtOwnPitchAndIsLoggedOnce) {
    LogCapture logs;
    EXPECT_NE(audio_->playEffect("tone.mp3", false, 2.0f, 0, 1), 0u);
    EXPECT_NE(audio_->playEffect("tone.mp3", false, 0.5f, 0, 1), 0u);
    int pitchLines = 0;
    // The comparison adds 1 for a line that mentions pitch and 0 otherwise. Two different pitches
    // of one file must give a single line.
    for (const auto& line : logs.lines()) pitchLines += line.find("pitch") != std::string::npos;
    EXPECT_EQ(pitchLines, 1);
}

TEST_F(SdlAudioTest, StopAllHaltsEveryChannelEvenBeyondTheFirstSixteen) {
    std::vector<EffectId> ids;
    // Looping keeps the effects from ending by themselves before they are checked.
    for (int i = 0; i < 40; ++i) ids.push_back(audio_->playEffect("tone.mp3", true, 1, 0, 1));
    // All 40 must be playing together first, or the checks after the stop would prove nothing.
    for (EffectId id : ids) ASSERT_TRUE(audio_->isEffectPlaying(id)) << id;
    audio_->stopAllEffects();
    for (EffectId id : ids) EXPECT_FALSE(audio_->isEffectPlaying(id)) << id;
    EXPECT_EQ(trace_.capturedOfKind("effects_stopped").size(), 1u);
}

TEST_F(SdlAudioTest, SameMusicAgainStartsOverFromTheBeginning) {
    audio_->playMusic("tone.mp3", true);
    // The dummy device consumes audio in real time; wait (bounded) until the stream has moved.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (audio_->musicPosition() < 0.15 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    double before = audio_->musicPosition();
    // Tells a device that did not advance within five seconds apart from a failed restart.
    ASSERT_GE(before, 0.15);
    audio_->playMusic("tone.mp3", true);
    EXPECT_LT(audio_->musicPosition(), before);
    EXPECT_TRUE(audio_->isMusicPlaying());
}

TEST_F(SdlAudioTest, VolumesReachTheMixer) {
    audio_->setMusicVolume(0.25f);
    // The mixer scale ends at 128, so 0.25 gives 32.
    EXPECT_EQ(audio_->mixerMusicVolume(), 32);
    audio_->playMusic("tone.mp3", true);  // a new stream keeps the volume set before it
    EXPECT_EQ(audio_->mixerMusicVolume(), 32);
    audio_->setMusicVolume(0.0f);
    EXPECT_EQ(audio_->mixerMusicVolume(), 0);

    struct Case {
        float gain;
        int mixer;
    };
    // A gain of 4 would come to 512 and is expected to be held at 128.
    for (Case c : {Case{1.0f, 128}, Case{0.5f, 64}, Case{0.0f, 0}, Case{4.0f, 128}}) {
        EffectId id = audio_->playEffect("tone.mp3", true, 1, 0, c.gain);
        EXPECT_EQ(audio_->mixerEffectVolume(id), c.mixer) << c.gain;
    }
}

// SetUp's player would already occupy the mixer and make the first open here fail.
TEST(SdlAudioOpen, SecondPlayerIsRefused) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    FileSystem files;
    setLogToStderr(false);
    auto first = SdlAudio::open(files);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SdlAudio::open(files), nullptr);
    first.reset();
    EXPECT_NE(SdlAudio::open(files), nullptr);  // free again once the first is gone
    setLogToStderr(true);
}

}  // namespace
}  // namespace engine
