/*
 * Plays effects and music through a player that makes no sound and checks each call twice: in the
 * state the player keeps and in the JSON lines it writes to a trace. The fixture puts small real
 * files in a temporary asset root, so lookup by path and by search path really runs. File system
 * and player share one captured trace, which the tests read back by event kind. Effect ids,
 * missing files, music restarts and the limits on volume, pitch, pan and gain are covered.
 */
#include "engine/media/recording/RecordingAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/FileSystem.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// An asset root with two sound files, a capturing trace and a quiet log.
class RecordingAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side apart. Tests within one
        // process share the name, so TearDown has to remove the folder.
        root_ = fs::temp_directory_path() / ("media-rec-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "sounds");
        // One byte is enough because these tests need the files to be found, not decoded. Each
        // temporary stream closes at the end of its pass, which flushes the byte to disk.
        for (const char* name : {"sounds/a.mp3", "sounds/loop.mp3", "sounds/bg.mp3"}) std::ofstream(root_ / name) << "x";
        files_.setAssetRoot(root_.string());
        files_.addSearchPath("sounds");
        setLogToStderr(false);
        files_.setTrace(&trace_);
        audio_.setTrace(&trace_);
        trace_.startCapture();
    }
    void TearDown() override {
        setLogToStderr(true);
        fs::remove_all(root_);
    }

    fs::path root_;
    Trace trace_;
    FileSystem files_;
    // Built from files_, so it must be declared after it. Members are destroyed in reverse order,
    // so the trace and file system outlive the player.
    RecordingAudio audio_{files_};
};

TEST_F(RecordingAudioTest, EffectIdsStartAtOneAndOnlyLoopingEffectsKeepPlaying) {
    EXPECT_EQ(audio_.playEffect("sounds/a.mp3", false, 1, 0, 1), 1u);
    EXPECT_EQ(audio_.playEffect("loop.mp3", true, 1, 0, 1), 2u);  // found through a search path
    EXPECT_EQ(audio_.playEffect("sounds/a.mp3", false, 1, 0, 1), 3u);

    EXPECT_FALSE(audio_.isEffectPlaying(1));
    EXPECT_TRUE(audio_.isEffectPlaying(2));
    EXPECT_FALSE(audio_.isEffectPlaying(3));

    ASSERT_EQ(audio_.playedEffects().size(), 3u);
    // The record keeps the name as the caller gave it, not the path found through the search
    // folder. Index 1 holds id 2, since ids start at 1.
    EXPECT_EQ(audio_.playedEffects()[1].file, "loop.mp3");
    EXPECT_TRUE(audio_.playedEffects()[1].loop);
    EXPECT_EQ(audio_.playedEffects()[1].id, 2u);

    auto events = trace_.capturedOfKind("effect");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], R"({"t":0,"ev":"effect","file":"sounds/a.mp3","loop":false,"id":1})");
    EXPECT_EQ(events[1], R"({"t":0,"ev":"effect","file":"loop.mp3","loop":true,"id":2})");
}

TEST_F(RecordingAudioTest, StoppingEffects) {
    EffectId a = audio_.playEffect("sounds/loop.mp3", true, 1, 0, 1);
    EffectId b = audio_.playEffect("sounds/loop.mp3", true, 1, 0, 1);
    audio_.stopEffect(a);
    audio_.stopEffect(0);     // never a valid id
    audio_.stopEffect(999);   // unknown
    EXPECT_FALSE(audio_.isEffectPlaying(a));
    EXPECT_TRUE(audio_.isEffectPlaying(b));

    audio_.stopAllEffects();
    EXPECT_EQ(audio_.playingEffectCount(), 0u);
    audio_.stopAllEffects();  // nothing plays: harmless, still traced
    EXPECT_EQ(audio_.stopAllCount(), 2);
    auto stopped = trace_.capturedOfKind("effects_stopped");
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_EQ(stopped[0], R"({"t":0,"ev":"effects_stopped"})");

    // Ids keep growing after a stop.
    EXPECT_EQ(audio_.playEffect("sounds/a.mp3", false, 1, 0, 1), 3u);
}

// Two plays of none.mp3 give one "missing" line, and nomusic.mp3 gives a second, so the report is
// once per file name and covers effects and music alike.
TEST_F(RecordingAudioTest, MissingFilePlaysNothingAndIsReportedOnce) {
    LogCapture logs;
    EXPECT_EQ(audio_.playEffect("sounds/none.mp3", false, 1, 0, 1), 0u);
    EXPECT_EQ(audio_.playEffect("sounds/none.mp3", true, 1, 0, 1), 0u);
    audio_.playMusic("sounds/bg.mp3", true);
    audio_.playMusic("sounds/nomusic.mp3", true);

    EXPECT_TRUE(audio_.playedEffects().empty());
    EXPECT_TRUE(trace_.capturedOfKind("effect").empty());
    auto missing = trace_.capturedOfKind("missing");
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0], R"({"t":0,"ev":"missing","file":"sounds/none.mp3"})");
    EXPECT_EQ(missing[1], R"({"t":0,"ev":"missing","file":"sounds/nomusic.mp3"})");
    EXPECT_TRUE(logs.contains("sounds/none.mp3"));

    // A missing music file leaves the music that plays alone.
    EXPECT_EQ(audio_.musicFile(), "sounds/bg.mp3");
    EXPECT_EQ(trace_.capturedOfKind("music").size(), 1u);
    // A failed play hands out no id.
    EXPECT_EQ(audio_.playEffect("sounds/a.mp3", false, 1, 0, 1), 1u);
}

TEST_F(RecordingAudioTest, MusicStartsRestartsAndStops) {
    audio_.playMusic("sounds/bg.mp3", true);
    audio_.playMusic("sounds/bg.mp3", true);  // the same file again: a restart, traced again
    EXPECT_EQ(audio_.musicFile(), "sounds/bg.mp3");
    EXPECT_TRUE(audio_.musicLooping());
    EXPECT_EQ(audio_.musicStarts(), 2);
    auto music = trace_.capturedOfKind("music");
    ASSERT_EQ(music.size(), 2u);
    EXPECT_EQ(music[0], R"({"t":0,"ev":"music","file":"sounds/bg.mp3","loop":true})");

    audio_.stopMusic();
    // A stop with no music playing still writes its event, hence two "music_stopped" lines below.
    audio_.stopMusic();
    EXPECT_EQ(audio_.musicFile(), "");
    EXPECT_EQ(trace_.capturedOfKind("music_stopped").size(), 2u);
}

TEST_F(RecordingAudioTest, MusicVolumeIsClampedAndTraced) {
    EXPECT_FLOAT_EQ(audio_.musicVolume(), 1.0f);
    struct Case {
        float asked;
        float kept;
        const char* traced;
    };
    // Values outside 0 to 1 move to the nearer bound, so -0.2 becomes 0 and 7 becomes 1. NaN
    // compares false with both bounds and would slip through a plain clamp; here it must end as 0.
    // The 0.1 case also pins the traced text to the short form, not the longer digits a float
    // shows when widened to double.
    const Case cases[] = {
        {0.5f, 0.5f, "0.5"}, {0.1f, 0.1f, "0.1"}, {0.0f, 0.0f, "0"},  {1.0f, 1.0f, "1"},
        {-0.2f, 0.0f, "0"},  {7.0f, 1.0f, "1"},  {std::numeric_limits<float>::quiet_NaN(), 0.0f, "0"},
    };
    for (const Case& c : cases) {
        // Restarting the capture drops the lines of earlier cases, so each case finds exactly one
        // volume event.
        trace_.stopCapture();
        trace_.startCapture();
        audio_.setMusicVolume(c.asked);
        EXPECT_FLOAT_EQ(audio_.musicVolume(), c.kept) << c.asked;
        auto events = trace_.capturedOfKind("music_volume");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], std::string(R"({"t":0,"ev":"music_volume","value":)") + c.traced + "}") << c.asked;
    }
}

TEST_F(RecordingAudioTest, EffectParametersAreClamped) {
    struct Case {
        float pitch, pan, gain;
        float keptPitch, keptPan, keptGain;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A pitch of zero or less falls back to 1, pan is held within -1 to 1 and gain within 0 to 1.
    // NaN gives the neutral values 1, 0 and 1, so a NaN gain means full gain while a NaN music
    // volume means 0.
    const Case cases[] = {
        {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f},
        {2.0f, -0.5f, 0.25f, 2.0f, -0.5f, 0.25f},
        {0.0f, 3.0f, -1.0f, 1.0f, 1.0f, 0.0f},
        {-1.0f, -3.0f, 5.0f, 1.0f, -1.0f, 1.0f},
        {nan, nan, nan, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        audio_.playEffect("sounds/a.mp3", false, c.pitch, c.pan, c.gain);
        // Fetched again in each pass, because the next play adds a record and could move the
        // earlier ones.
        const auto& played = audio_.playedEffects().back();
        EXPECT_FLOAT_EQ(played.pitch, c.keptPitch);
        EXPECT_FLOAT_EQ(played.pan, c.keptPan);
        EXPECT_FLOAT_EQ(played.gain, c.keptGain);
    }
}

}  // namespace
}  // namespace engine
