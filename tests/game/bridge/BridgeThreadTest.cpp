// Host messages through the JNI entry, as a phone's host sends them: from its UI thread while
// the game's thread makes, frames and ends the game. They are queued, handled on the game's
// thread at its next frame in the order they came, and dropped safely once the game has ended.
// The threaded cases are the ones the thread sanitizer build runs.

#include <gtest/gtest.h>
#include <jni.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/jni/JniHost.h"
#include "engine/platform/jni/Utf16.h"
#include "engine/runtime/Engine.h"
#include "game/bridge/HostBridge.h"
#include "game/common/HostMessages.h"
#include "shell/jni/HostGame.h"

extern "C" JNIEXPORT void JNICALL
Java_net_rezuduvevovezore_SparkleAtelier_AndroidNDKHelper_CPPNativeCallHandler(JNIEnv* env, jclass, jstring json);

namespace {

using sparkle::jni::HostGame;
using sparkle::jni::HostGameConfig;

constexpr double kFrame = 1.0 / 30;

// A JNIEnv that knows only strings, which is all the entry reads. A jstring is the address of
// a UTF-16 text the caller keeps alive for the length of the call.
class FakeJava {
public:
    FakeJava() {
        table_.GetStringLength = [](JNIEnv*, jstring s) { return static_cast<jsize>(text(s).size()); };
        table_.GetStringChars = [](JNIEnv*, jstring s, jboolean*) {
            return reinterpret_cast<const jchar*>(text(s).data());
        };
        table_.ReleaseStringChars = [](JNIEnv*, jstring, const jchar*) {};
        table_.ExceptionCheck = [](JNIEnv*) -> jboolean { return JNI_FALSE; };
        env_.functions = &table_;
    }
    FakeJava(const FakeJava&) = delete;
    FakeJava& operator=(const FakeJava&) = delete;

    // Calls the entry as AndroidNDKHelper.CPPNativeCallHandler(text) does.
    void send(const std::u16string& utf16) {
        Java_net_rezuduvevovezore_SparkleAtelier_AndroidNDKHelper_CPPNativeCallHandler(
            &env_, nullptr, reinterpret_cast<jstring>(const_cast<std::u16string*>(&utf16)));
    }
    void send(const std::string& utf8) { send(engine::utf8ToUtf16(utf8)); }
    void sendNull() { Java_net_rezuduvevovezore_SparkleAtelier_AndroidNDKHelper_CPPNativeCallHandler(&env_, nullptr, nullptr); }

private:
    static const std::u16string& text(jstring s) { return *reinterpret_cast<const std::u16string*>(s); }
    JNINativeInterface_ table_{};
    JNIEnv env_{};
};

std::string envelope(const std::string& name, const std::string& value = {}) {
    return value.empty() ? hostEnvelope(name) : hostEnvelope(name, {{"v", value}});
}

class BridgeThreads : public ::testing::Test {
protected:
    void SetUp() override { engine::setLogToStderr(false); }
    void TearDown() override {
        game.reset();
        engine::setLogToStderr(true);
    }
    // The game as the JNI library makes it, with the JNI wire; `scene` is the first scene.
    // With `tracePath` the log goes into the game's trace too, so a line logged on the wrong
    // thread races the game's own trace events.
    void start(const std::string& scene = "SkeletonDemo", const std::string& tracePath = {}) {
        game.reset();
        HostGameConfig c;
        c.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
        c.startScene = scene;
        c.tracePath = tracePath;
        c.makeHost = [](engine::Engine&) { return std::make_unique<engine::JniHost>(); };
        std::string error;
        game = HostGame::start(std::move(c), &error);
        ASSERT_TRUE(game) << error;
    }
    // Records the "v" of every "m" handled.
    void recordM() {
        AddSelector(game->engine(), "test", "m", [this](engine::Node*, const HostDictionary& d) {
            handled.push_back(hostText(d, "v"));
        }, nullptr);
    }
    void frame() { ASSERT_EQ(game->advance(kFrame), 1); }

    FakeJava java;
    std::unique_ptr<HostGame> game;
    std::vector<std::string> handled;
};

TEST_F(BridgeThreads, MessagesAreHandledAtTheNextFrameInArrivalOrder) {
    start();
    recordM();
    java.send(envelope("m", "1"));
    java.send(envelope("m", "2"));
    EXPECT_TRUE(handled.empty()) << "nothing runs inside the entry";
    frame();
    EXPECT_EQ(handled, (std::vector<std::string>{"1", "2"}));

    // A message sent from inside a handler waits for the frame after.
    AddSelector(game->engine(), "test", "relay", [this](engine::Node*, const HostDictionary&) {
        java.send(envelope("m", "from a handler"));
        handled.push_back("relay");
    }, nullptr);
    java.send(envelope("m", "3"));
    java.send(envelope("relay"));
    java.send(envelope("m", "4"));
    frame();
    EXPECT_EQ(handled, (std::vector<std::string>{"1", "2", "3", "relay", "4"}));
    frame();
    EXPECT_EQ(handled.back(), "from a handler");

    // In the background no frame runs: messages wait (an interstitial's close comes while the
    // game is behind it) and are handled once the game is back, in order.
    handled.clear();
    game->pause();
    java.send(envelope("m", "5"));
    java.send(envelope("m", "6"));
    EXPECT_EQ(game->advance(1.0), 0);
    EXPECT_TRUE(handled.empty());
    game->resume();
    frame();
    EXPECT_EQ(handled, (std::vector<std::string>{"5", "6"}));
}

TEST_F(BridgeThreads, AFullQueueDropsWhatComesAndSaysSoOnTheGamesThread) {
    start();
    recordM();
    frame();  // what earlier tests of this process left uncounted is logged now
    engine::LogCapture log;
    for (size_t i = 0; i < engine::JniHost::kMaxQueuedTexts + 3; ++i) java.send(envelope("m", std::to_string(i)));
    java.send(std::string(engine::JniHost::kMaxQueuedBytes + 1, ' '));  // a text no queue takes
    java.sendNull();
    EXPECT_TRUE(log.lines().empty()) << "the entry's thread does not log";
    frame();
    ASSERT_EQ(handled.size(), engine::JniHost::kMaxQueuedTexts) << "the first ones are kept, in order";
    EXPECT_EQ(handled.front(), "0");
    EXPECT_EQ(handled.back(), std::to_string(engine::JniHost::kMaxQueuedTexts - 1));
    EXPECT_TRUE(log.contains("host bridge: 4 host messages found the queue full"));
    EXPECT_TRUE(log.contains("host bridge: 1 host messages without text were dropped"));
    // The queue takes messages again once the frame has emptied it.
    java.send(envelope("m", "after"));
    frame();
    EXPECT_EQ(handled.back(), "after");
}

TEST_F(BridgeThreads, MessagesAfterTheEndAreDroppedAndTheNextGameSaysHowMany) {
    start();
    recordM();
    frame();
    engine::LogCapture log;
    java.send(envelope("m", "never handled"));
    game.reset();  // destroy with a message still queued
    EXPECT_TRUE(log.contains("host bridge: 1 host messages were still waiting when the game ended; dropped"));
    java.send(envelope("m", "to nobody"));
    java.send(envelope(host::onCloseReturn));
    EXPECT_TRUE(handled.empty());

    start();
    recordM();
    java.send(envelope("m", "new game"));
    frame();
    EXPECT_EQ(handled, (std::vector<std::string>{"new game"}));
    EXPECT_TRUE(log.contains("host bridge: 2 host messages arrived while no game ran; dropped"));
}

// The host's UI thread sends the ad messages without pause while the game's thread makes an
// activity scene (whose ad hooks take them), frames it and ends it, cycle after cycle.
TEST_F(BridgeThreads, AnotherThreadSendsWhileTheGameIsMadeFramedAndEnded) {
    const std::u16string texts[] = {
        engine::utf8ToUtf16(envelope(host::onCloseReturn)),
        engine::utf8ToUtf16(envelope(host::returnFromAD)),
        engine::utf8ToUtf16(envelope(host::returnFromBanner)),
        engine::utf8ToUtf16(hostEnvelope(host::returnFromBanner, {{host::bundleid, "50"}})),
        engine::utf8ToUtf16(envelope("m", "x")),
    };
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread ui([&] {
        while (!stop.load()) {
            for (const std::u16string& t : texts) java.send(t);
            sent.fetch_add(1);
        }
    });
    const std::thread::id gameThread = std::this_thread::get_id();
    std::atomic<int> offThread{0};
    constexpr int kCycles = 12;
    int cyclesHandled = 0;
    const std::string trace =
        std::string(std::getenv("SPARKLE_BUILD")) + "/bridge-thread-test-" + std::to_string(::getpid()) + ".trace";
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        start("GamePlaySceneJewleryShop", trace);
        if (!game) break;
        int mine = 0;
        AddSelector(game->engine(), "test", "m", [&](engine::Node*, const HostDictionary&) {
            if (std::this_thread::get_id() != gameThread) offThread.fetch_add(1);
            ++mine;
        }, nullptr);
        // Frames until the game has handled messages of this cycle, so every cycle has the UI
        // thread's messages in flight when the game ends.
        for (int f = 0; f < 10000 && mine < 3; ++f) game->advance(kFrame);
        if (mine >= 3) ++cyclesHandled;
        game.reset();
    }
    stop.store(true);
    ui.join();
    std::remove(trace.c_str());
    EXPECT_EQ(cyclesHandled, kCycles);
    EXPECT_EQ(offThread.load(), 0) << "handlers run on the game's thread only";
    EXPECT_GT(sent.load(), 0);
}

}  // namespace
