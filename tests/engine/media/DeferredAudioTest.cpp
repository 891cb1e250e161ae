// The player whose backend opens on a worker: calls made before it opens run on it in order,
// on the main thread; calls that need an answer wait for it.

#include "engine/media/DeferredAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/media/recording/RecordingAudio.h"
#include "engine/platform/FileSystem.h"
#include "engine/core/TaskQueue.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Checks how a player holds back calls until its backend has opened, with a recording backend in
// place of a sound device. The fixture supplies an opener with a set delay and a queue that the
// worker posts to; the test drains it with runPending(), as a frame would. The shared trace and
// recording_ then show which calls arrived and in what order. The opener sets recording_ and
// openedOn_, so they are read only after the player reports ready.
class DeferredAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        root_ = fs::temp_directory_path() / ("media-deferred-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "sounds");
        for (const char* name : {"sounds/a.mp3", "sounds/bg.mp3"}) std::ofstream(root_ / name) << "x";
        files_.setAssetRoot(root_.string());
        setLogToStderr(false);
        files_.setTrace(&trace_);
        trace_.startCapture();
    }
    void TearDown() override {
        // The switch is global, so it is turned back on for the tests that follow.
        setLogToStderr(true);
        fs::remove_all(root_);
    }
    // An opener that takes `delay` to open, logs a line, and notes which thread it ran on.
    DeferredAudio::Opener opener(std::chrono::milliseconds delay) {
        return [this, delay]() -> std::unique_ptr<Audio> {
            std::this_thread::sleep_for(delay);
            openedOn_ = std::this_thread::get_id();
            log("device probed");
            auto made = std::make_unique<RecordingAudio>(files_);
            // A plain view: the returned pointer owns the backend, so recording_ is valid only as
            // long as the player that receives it.
            recording_ = made.get();
            return made;
        };
    }

    fs::path root_;
    // Declared before files_, which is given its address in SetUp, and so destroyed after it.
    Trace trace_;
    FileSystem files_;
    TaskQueue queue_;
    std::thread::id openedOn_;
    RecordingAudio* recording_ = nullptr;
};

TEST_F(DeferredAudioTest, CallsBeforeTheDeviceOpensRunOnItInOrderAtTheNextFrame) {
    DeferredAudio audio(queue_, opener(std::chrono::milliseconds(30)));
    audio.setTrace(&trace_);
    LogCapture logs;
    audio.start();
    audio.setMusicVolume(0.25f);
    audio.playMusic("sounds/bg.mp3", true);
    audio.stopAllEffects();
    EXPECT_FALSE(audio.ready());
    EXPECT_TRUE(trace_.captured().empty()) << "nothing reaches the trace before the backend has it";
    // Waits up to 1 s (200 times 5 ms) for the worker's note but does not run it, so the next
    // check sees an opened device whose log line is still held back.
    for (int i = 0; i < 200 && queue_.pending() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(logs.contains("device probed")) << "the opener's lines wait for the main thread";
    queue_.runPending();
    ASSERT_TRUE(audio.ready());
    EXPECT_NE(openedOn_, std::this_thread::get_id());
    EXPECT_TRUE(logs.contains("device probed"));
    ASSERT_EQ(trace_.capturedOfKind("music_volume").size(), 1u);
    EXPECT_NE(trace_.captured()[0].find("music_volume"), std::string::npos) << "kept calls run in order";
    EXPECT_NE(trace_.captured()[1].find("\"ev\":\"music\""), std::string::npos);
    EXPECT_NE(trace_.captured()[2].find("effects_stopped"), std::string::npos);
    EXPECT_EQ(recording_->musicFile(), "sounds/bg.mp3");
    EXPECT_FLOAT_EQ(audio.musicVolume(), 0.25f);
}

TEST_F(DeferredAudioTest, ACallThatNeedsAnAnswerWaitsForTheDevice) {
    for (bool started : {true, false}) {
        SCOPED_TRACE(started ? "opening in the background" : "never started");
        DeferredAudio audio(queue_, opener(std::chrono::milliseconds(20)));
        audio.setTrace(&trace_);
        if (started) audio.start();
        audio.setMusicVolume(0.5f);
        // The caller needs the id, so this call cannot be kept for later: it blocks until the
        // backend is there, and the kept volume call runs before it. Without start() the opener
        // runs on this very thread.
        EffectId id = audio.playEffect("sounds/a.mp3", false, 1, 0, 1);
        EXPECT_NE(id, 0u);
        ASSERT_TRUE(audio.ready());
        EXPECT_EQ(openedOn_ == std::this_thread::get_id(), !started);
        ASSERT_EQ(recording_->playedEffects().size(), 1u);
        EXPECT_EQ(recording_->playedEffects()[0].id, id);
        EXPECT_FLOAT_EQ(recording_->musicVolume(), 0.5f) << "the kept call ran first";
        queue_.runPending();  // the worker's note that it opened changes nothing now
        EXPECT_EQ(recording_->playedEffects().size(), 1u);
    }
}

TEST_F(DeferredAudioTest, GoingAwayWhileTheDeviceOpensWaitsForIt) {
    {
        DeferredAudio audio(queue_, opener(std::chrono::milliseconds(30)));
        audio.setTrace(&trace_);
        audio.start();
        audio.playMusic("sounds/bg.mp3", false);
    }
    // The block above ends without draining the queue, so the destructor has to wait for the
    // worker, whose opener still uses the fixture. Finding the note here without polling shows
    // that it did; running it must not touch the player, which no longer exists.
    EXPECT_EQ(queue_.runPending(), 1u) << "the opener's note is left, and does nothing";
}

}  // namespace
}  // namespace engine
