// The runner's script: parsing and its errors, and what the commands do to the engine.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/input/EventDispatcher.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/Image.h"
#include "shell/Options.h"
#include "shell/Runner.h"
#include "shell/Script.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/support/TraceLog.h"
#include "tests/engine/support/NonRegularFiles.h"

namespace sparkle {
namespace {

// Follows a script from text to effect: parsing lines into commands, reading a script file, the
// program's options, then running commands on an engine frame by frame. Times in a script become
// whole frames of 1/30 s, so most runner tests check a frame count worked out by hand. Errors
// carry the line number of the script, both from the parser and from the Runner. The last tests
// cover what lies beyond one quiet engine: a relaunch into a new one, an exit request, and an
// answer that arrives from another thread.
TEST(Script, ParsesEveryCommand) {
    ScriptError err;
    auto cmds = parseScript(
        "# a comment\n"
        "\n"
        "   # indented comment\n"
        "wait 1.5\n"
        "tap 10 20\n"
        "down 1 2\nmove 3 4\nup 5 6\n"
        "drag 0 0 100 50 0.5\n"
        "key back\n"
        "host {\"calling_method_name\": \"onCloseReturn\"}\n"
        "shot out/a.png\n"
        "dump\n"
        "kv kCollectedCoins\r\n",
        err);
    ASSERT_TRUE(cmds) << err.line << ": " << err.message;
    ASSERT_EQ(cmds->size(), 11u);
    EXPECT_EQ((*cmds)[0].kind, Command::Kind::Wait);
    EXPECT_DOUBLE_EQ((*cmds)[0].seconds, 1.5);
    EXPECT_EQ((*cmds)[0].line, 4);
    EXPECT_EQ((*cmds)[5].kind, Command::Kind::Drag);
    EXPECT_DOUBLE_EQ((*cmds)[5].y2, 50);
    // The rest of the line is kept as it is, spaces included, since the JSON would not survive
    // being split into words.
    EXPECT_EQ((*cmds)[7].text, "{\"calling_method_name\": \"onCloseReturn\"}");
    EXPECT_EQ((*cmds)[8].text, "out/a.png");
    // The script ends this line with a carriage return and a line feed; neither may end up in the
    // key.
    EXPECT_EQ((*cmds)[10].text, "kCollectedCoins");
}

// A script with one bad line gives no commands at all, and the error names that line, counted from
// 1 with comments included. The NUL cases pass a length, because a string made from a plain
// literal would end at the NUL and never show the junk behind it.
TEST(Script, MalformedLinesAreReportedWithTheirNumber) {
    struct Case {
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"wait\n", 1},
        {"wait -1\n", 1},
        {"wait 1s\n", 1},
        {"tap 1\n", 1},
        {"# ok\ntap 1 2 3\n", 2},
        {"drag 1 2 3 4\n", 1},
        {"key home\n", 1},
        {"host\n", 1},
        {"shot\n", 1},
        {"dump now\n", 1},
        {"kv\n", 1},
        {"wait 1\nwait 2\njump 3\n", 3},
        {"tap nan 3\n", 1},
        {"relaunch now\n", 1},
        // Times must be finite and at most an hour.
        {"wait 1e19\n", 1},
        {"wait 3600.001\n", 1},
        {"wait inf\n", 1},
        {"wait -0.5\n", 1},
        {"drag 0 0 1 1 1e19\n", 1},
        {"drag 0 0 1 1 -1\n", 1},
        {"drag 0 0 1 1 nan\n", 1},
        // A NUL byte would cut the word short.
        {std::string("wait 0.1\0junk\n", 14), 1},
        {std::string("# fine\nkv a\0b\n", 15), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new error per case, so that a line number left from the case before cannot pass for
        // this one.
        ScriptError err;
        EXPECT_FALSE(parseScript(c.text, err));
        EXPECT_EQ(err.line, c.line);
        EXPECT_FALSE(err.message.empty());
    }
}

// The limit itself is still allowed: 3600 passes here, while 3600.001 is refused above.
TEST(Script, TimesUpToTheLimitAreTaken) {
    ScriptError err;
    auto cmds = parseScript("wait 0\nwait 3600\ndrag 0 0 1 1 3600\n", err);
    ASSERT_TRUE(cmds) << err.message;
    EXPECT_DOUBLE_EQ((*cmds)[1].seconds, kMaxScriptSeconds);
}

// A folder can be opened like a file on some systems, so it gets a message of its own. A pipe has
// no size to ask for in advance and has to be read until it ends.
TEST(Script, AFileIsReadWholeAndAFolderOrMissingFileIsAnError) {
    std::string error;
    EXPECT_FALSE(readScriptFile("/", error));
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
    EXPECT_FALSE(readScriptFile("/no/such/script", error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // A pipe is read to its end (a script given as /dev/fd/N by a shell).
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string text = "wait 1\ntap 2 3\n";
    // The text is short enough to fit in the pipe's buffer, so this write does not wait for a
    // reader. The writing end is then closed, as the reader would otherwise wait for more and
    // never see the end.
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    auto read = readScriptFile("/dev/fd/" + std::to_string(fds[0]), error);
    ::close(fds[0]);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, text);
}

// Numbers must be plain digits that fit. The usual C conversion would take " 5", "+5" and "-3",
// the last as a huge number, so these are listed as errors. Options also depend on each other:
// --monkey needs --headless and excludes --script, and --monkey-shrink needs --monkey.
TEST(Options, ParsesAndRejects) {
    std::string error;
    auto o = parseOptions({"--headless", "--seed", "42", "--size", "320x480", "--start-scene", "X", "--host", "none"},
                          error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->seed, 42u);
    EXPECT_EQ(o->width, 320);
    EXPECT_EQ(o->startScene, "X");
    auto m = parseOptions({"--headless", "--monkey", "500", "--monkey-shrink", "--monkey-replay", "r.script"},
                          error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->monkey, 500);
    EXPECT_TRUE(m->monkeyShrink);
    EXPECT_EQ(m->monkeyReplay, "r.script");
    // The largest 64-bit seed is taken, and one more is refused below. The size may be written
    // with a capital X.
    auto top = parseOptions({"--seed", "18446744073709551615", "--size", "8192X64"}, error);
    ASSERT_TRUE(top) << error;
    EXPECT_EQ(top->seed, 18446744073709551615u);
    EXPECT_EQ(top->width, 8192);
    for (auto bad :
         std::vector<std::vector<std::string>>{{"--size", "0x0"},
                                               {"--size", "640"},
                                               {"--size", "99999999999x640"},
                                               {"--size", "640x960x"},
                                               {"--size", "+640x960"},
                                               {"--seed", "-3"},
                                               {"--seed", "99999999999999999999999"},
                                               {"--seed", "18446744073709551616"},
                                               {"--seed", " 5"},
                                               {"--seed", "+5"},
                                               {"--seed", "5x"},
                                               {"--seed", ""},
                                               {"--host", "android"},
                                               {"--bogus"},
                                               {"--trace"},
                                               {"--headless", "--monkey", "0"},
                                               {"--headless", "--monkey", "12x"},
                                               {"--monkey", "10"},
                                               {"--headless", "--monkey", "10", "--script", "a.script"},
                                               {"--headless", "--monkey-shrink"}}) {
        SCOPED_TRACE(bad.back());
        // The string is used for the whole loop; without this an old message would satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(parseOptions(bad, error));
        EXPECT_FALSE(error.empty());
    }
}

namespace fs = std::filesystem;

// Gives each test a folder and a fixed picture in place of a drawn frame, so that a shot can be
// compared byte for byte.
class RunnerTest : public engine::testing::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        dir_ = fs::temp_directory_path() / ("sparkle-runner-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        frame_ = engine::Image::blank(8, 6);
        // Opaque pixels with a different value in each colour byte, so that swapped channels or
        // rows would show. The picture has 8 * 6 * 4 = 192 bytes, so the index fits in a byte.
        for (size_t i = 0; i < frame_.pixels.size(); ++i) frame_.pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i);
        // Hands out a pointer to the fixture's own image, which outlives the runners made in the
        // tests.
        hooks_.drawFrame = [this] { return &frame_; };
    }
    void TearDown() override {
        fs::remove_all(dir_);
        EngineFixture::TearDown();
    }
    // For tests whose script is meant to be valid. If it is not, the test is marked failed and
    // goes on with an empty script.
    std::vector<Command> script(const std::string& text) {
        ScriptError err;
        auto cmds = parseScript(text, err);
        EXPECT_TRUE(cmds) << err.line << ": " << err.message;
        return cmds ? *cmds : std::vector<Command>{};
    }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
    engine::Image frame_;
    RunnerHooks hooks_;
};

// Writing happens beside the frames, so a bad path is noticed late: the script runs to its end,
// c.png is written as well, and the run then fails with the line of the bad shot. The two waits of
// 0.1 s are 3 frames each, which makes 6; a shot takes none.
TEST_F(RunnerTest, ShotsAreWrittenBehindTheFramesAndAFailedOneFailsItsLineAtTheEnd) {
    Runner runner(engine(), hooks_);
    EXPECT_FALSE(runner.run(script("shot " + at("a.png") + "\nwait 0.1\nshot " + at("no/such/b.png") +
                                   "\nwait 0.1\nshot " + at("c.png") + "\n")));
    ASSERT_TRUE(runner.error());
    EXPECT_EQ(runner.error()->line, 3);
    EXPECT_NE(runner.error()->message.find("no/such/b.png"), std::string::npos) << runner.error()->message;
    EXPECT_EQ(engine().frameCount(), 6u) << "a write that fails does not stop the frames";
    for (const char* name : {"a.png", "c.png"}) {
        // A missing file becomes an empty string, which does not decode, so the next line reports
        // it.
        auto back = engine::decodePng(engine::readWholeFile(at(name)).value_or(""));
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->pixels, frame_.pixels) << name;
    }
}

// Unlike a write that fails later, this is noticed at the shot itself. Only the first wait runs, 3
// frames, and the 30 frames of the last one do not.
TEST_F(RunnerTest, AShotOverSomethingElseThanARegularFileStopsTheScriptThere) {
    for (const testfiles::NonRegularFile& f : testfiles::makeNonRegularFiles(dir_.string())) {
        SCOPED_TRACE(f.kind);
        // The engine is shared by the rounds of the loop, so frames are counted from here.
        uint64_t before = engine().frameCount();
        Runner runner(engine(), hooks_);
        EXPECT_FALSE(runner.run(script("wait 0.1\nshot " + f.path + "\nwait 1\n")));
        ASSERT_TRUE(runner.error());
        EXPECT_EQ(runner.error()->line, 2);
        EXPECT_NE(runner.error()->message.find("not a regular file"), std::string::npos) << runner.error()->message;
        EXPECT_EQ(engine().frameCount() - before, 3u) << "the script stops at the shot";
        // What stood at the path must still be of the same kind, not replaced by a picture.
        EXPECT_EQ(testfiles::nodeKind(f.path), f.kind);
    }
}

// A wait of 0.05 s is 1.5 frames and takes 2, so the tap goes down in frame 3 and up in frame 4.
// The drag of 0.1 s goes down in frame 5, moves in three steps of 30 over frames 6 to 8, and ends
// in frame 9. The key takes one more frame and the last wait 30, which makes 40.
TEST_F(RunnerTest, EachTouchPhaseTakesOneFrameAndWaitsTakeWholeFrames) {
    std::vector<std::pair<uint64_t, std::string>> seen;
    engine::Node* n = addNode();
    auto* l = engine::TouchListener::create();
    l->onBegan = [&](const engine::Touch&) {
        seen.emplace_back(engine().frameCount(), "down");
        return true;
    };
    l->onMoved = [&](const engine::Touch& t) { seen.emplace_back(engine().frameCount(), "move " + std::to_string(int(t.location.x))); };
    l->onEnded = [&](const engine::Touch&) { seen.emplace_back(engine().frameCount(), "up"); };
    engine().events().add(l, n);
    ScriptError err;
    auto cmds = parseScript("wait 0.05\ntap 1 1\ndrag 0 0 90 0 0.1\nkey back\nwait 1\n", err);
    ASSERT_TRUE(cmds);
    Runner runner(engine(), {});
    runner.run(*cmds);
    const std::vector<std::pair<uint64_t, std::string>> expected = {
        {3, "down"}, {4, "up"}, {5, "down"}, {6, "move 30"}, {7, "move 60"}, {8, "move 90"}, {9, "up"}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(engine().frameCount(), 9u + 1u + 30u);
}

// A key that was never stored still gives an event, with the value null, so a script can tell it
// apart from a command that did not run.
TEST_F(RunnerTest, KvAndDumpWriteTraceEvents) {
    engine().store().setInt("kCollectedCoins", 15);
    ScriptError err;
    auto cmds = parseScript("kv kCollectedCoins\nkv never\ndump\n", err);
    ASSERT_TRUE(cmds);
    Runner(engine(), {}).run(*cmds);
    test_support::TraceLog kv(engine().trace().capturedOfKind("kv"));
    ASSERT_EQ(kv.events().size(), 2u);
    EXPECT_EQ(kv.events()[0].str("key"), "kCollectedCoins");
    EXPECT_EQ(kv.events()[0].jsonText("value"), "15");
    EXPECT_EQ(kv.events()[1].jsonText("value"), "null");
    test_support::TraceLog tree(engine().trace().capturedOfKind("tree"));
    ASSERT_EQ(tree.events().size(), 1u);
    bool sceneNode = false;
    size_t i;
    json_t* node;
    json_array_foreach(json_object_get(tree.events()[0].json, "nodes"), i, node) {
        // Wraps the bare JSON node in an Event to read its type with the same helper as above. One
        // node of type Scene is enough.
        sceneNode = sceneNode || test_support::Event{0, "", node}.str("type") == "Scene";
    }
    EXPECT_TRUE(sceneNode);
}

// Commands after a relaunch line go to the engine the callback returns. The waits split into 3, 6
// and 3 frames, one group per game.
TEST_F(RunnerTest, RelaunchLinesRunWhatFollowsOnTheGameLaunchedAgain) {
    ScriptError err;
    auto cmds = parseScript("wait 0.1\nrelaunch\nwait 0.2\nrelaunch\nwait 0.1\n", err);
    ASSERT_TRUE(cmds) << err.message;
    // Held by pointer, so the engines stay where they are when the vector grows and the references
    // returned below remain good.
    std::vector<std::unique_ptr<engine::Engine>> launches;
    std::vector<uint64_t> frames;
    auto failed = runAcrossLaunches(*cmds, engine(), {}, 0, [&]() -> engine::Engine& {
        // Runs before the new engine exists, so it notes the final frame count of the game that is
        // ending: the fixture's engine the first time, the latest launch after that.
        frames.push_back(launches.empty() ? engine().frameCount() : launches.back()->frameCount());
        engine::EngineConfig config;
        config.frameInterval = 1.0 / 30;
        launches.push_back(std::make_unique<engine::Engine>(config, engine::EngineServices{}));
        launches.back()->stage().runFirst(engine::Scene::create(engine()));
        return *launches.back();
    });
    EXPECT_FALSE(failed) << failed->message;
    ASSERT_EQ(launches.size(), 2u);
    frames.push_back(launches.back()->frameCount());
    EXPECT_EQ(frames, (std::vector<uint64_t>{3, 6, 3}));
    while (!launches.empty()) launches.pop_back();

    // A runner on its own cannot start a game: the line fails and the script stops there.
    Runner alone(engine(), {});
    EXPECT_FALSE(alone.run(*cmds));
    ASSERT_TRUE(alone.error());
    EXPECT_EQ(alone.error()->line, 2);
    EXPECT_EQ(engine().frameCount(), 3u + 3u);
}

// The action asks for the exit after 0.2 s, which is frame 6. The script would go on for 3 + 150
// frames, so stopping there shows that the request is looked at during a wait too.
TEST_F(RunnerTest, AnExitRequestStopsTheScript) {
    ScriptError err;
    auto cmds = parseScript("wait 0.1\nwait 5\n", err);
    ASSERT_TRUE(cmds);
    engine::Engine& e = engine();
    addNode()->runAction(engine::act::sequence(engine::act::wait(0.2), engine::act::call([&e] { e.requestExit(0); })));
    Runner(engine(), {}).run(*cmds);
    EXPECT_EQ(engine().frameCount(), 6u);
    EXPECT_TRUE(engine().exitRequested());
}

// An HTTP client whose one answer arrives from another thread after a real delay.
class SlowClient : public engine::HttpClient {
public:
    explicit SlowClient(engine::TaskQueue& q) : queue_(q) {}
    // The thread uses this object's members, and destroying a std::thread that was not joined ends
    // the program.
    ~SlowClient() override {
        if (worker_.joinable()) worker_.join();
    }
    // Good for one request per client: assigning a second thread while the first is still joinable
    // would end the program.
    void get(std::string_view url, std::string_view tag, Completion done) override {
        // Set before the thread starts, so the request counts as pending as soon as get() returns.
        pending_ = 1;
        // The address is copied into a string, because the view may point at text that is gone
        // when the thread runs.
        worker_ = std::thread([this, done = std::move(done), u = std::string(url)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            engine::HttpResponse r;
            r.url = u;
            r.status = 200;
            // Posted before the count drops to zero. Whoever sees no pending request can then rely
            // on the answer being in the queue.
            queue_.post([done, r] { done(r); });
            pending_ = 0;
        });
    }
    void setConnectTimeout(double) override {}
    void shutdown() override {}
    size_t pendingRequests() const override { return pending_; }

private:
    engine::TaskQueue& queue_;
    std::atomic<size_t> pending_{0};
    std::thread worker_;
};

// The third argument of the Runner is how many real seconds a frame may wait for an answer. The
// answer takes about 60 ms: with 10 s allowed the first frame waits and runs it, with 0 the three
// frames are over long before.
TEST(RunnerNetwork, FramesWaitForAnswersOnTheirWaySoScriptsSeeThemAtOneVirtualTime) {
    for (double wait : {10.0, 0.0}) {
        SCOPED_TRACE(wait);
        engine::setLogToStderr(false);
        engine::EngineServices services;
        services.makeHttpClient = [](engine::Engine& e) { return std::make_unique<SlowClient>(e.tasks()); };
        engine::EngineConfig config;
        config.frameInterval = 1.0 / 30;
        engine::Engine eng(config, std::move(services));
        eng.stage().runFirst(engine::Scene::create(eng));
        // Zero means that the answer has not been run, as an answer run by a frame records 1 or
        // more.
        uint64_t answeredAt = 0;
        eng.http().get("http://127.0.0.1:1/x", "t", [&](const engine::HttpResponse&) { answeredAt = eng.frameCount(); });
        ScriptError err;
        auto cmds = parseScript("wait 0.1\n", err);
        ASSERT_TRUE(cmds);
        Runner(eng, {}, wait).run(*cmds);
        if (wait > 0) {
            EXPECT_EQ(answeredAt, 1u) << "the answer is run by the first frame";
        } else {
            EXPECT_EQ(answeredAt, 0u) << "without the wait, three frames pass before it comes";
        }
        while (eng.networkPending()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine::setLogToStderr(true);
    }
}

}  // namespace
}  // namespace sparkle
