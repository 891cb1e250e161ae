// The program given bad input: scripts, options, targets it must not write over, a trace that
// cannot be written and host texts with bytes from outside. Each ends with a clear status and
// message, and leaves everything it was not asked to write as it was.

#include <gtest/gtest.h>
#include <jansson.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/support/NonRegularFiles.h"

namespace {

namespace fs = std::filesystem;

// The status keeps -1 unless the program exited by itself, so a run ended by a signal matches
// neither the 0 nor the 2 that the tests expect.
struct Result {
    int status = -1;
    std::string err;  // what the program wrote on its error stream
};

class BadInput : public ::testing::Test {
protected:
    // The process id and test name keep tests running side by side out of each other's folder;
    // clearing it first drops what an earlier process with the same id left.
    void SetUp() override {
        dir_ = fs::path(std::getenv("SPARKLE_BUILD")) / "e2e" /
               ("bad-input-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const std::string& name, const std::string& content) const {
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before the program reads it. Binary mode and the string's own length carry NUL and other
        // odd bytes through unchanged.
        std::ofstream(dir_ / name, std::ios::binary) << content;
        return (dir_ / name).string();
    }

    // Runs the program headless in the shop with `args` after the usual ones; `fileLimit`
    // bytes, when given, is the largest file it may write (writes beyond fail as on a full disk).
    Result run(const std::vector<std::string>& args, long fileLimit = 0) const {
        std::vector<std::string> all = {SPARKLE_BIN, "--headless", "--start-scene", "GamePlaySceneJewleryShop",
                                        "--data", (dir_ / "data").string()};
        all.insert(all.end(), args.begin(), args.end());
        const std::string errPath = (dir_ / "stderr.txt").string();
        pid_t pid = fork();
        // The child leaves through _exit, which skips the exit handlers and buffered output copied
        // from the test process. Its codes 126 (no error file) and 127 (program not started) stay
        // apart from the program's 0, 1 and 2.
        if (pid == 0) {
            if (!freopen(errPath.c_str(), "w", stderr)) _exit(126);
            if (fileLimit > 0) {
                // By default SIGXFSZ kills a process that writes past the limit. Ignoring it makes
                // the write fail with an error instead, and both the ignored signal and the limit
                // survive execv.
                std::signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit {};
                limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(fileLimit);
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // The pointers borrow the strings in `all`, which must stay untouched until execv; the
            // closing null ends the list.
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(errPath, std::ios::binary);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }

    fs::path dir_;
};

TEST_F(BadInput, BadScriptsAndOptionsEndWithStatusTwoNamingTheProblem) {
    fs::create_directories(dir_ / "folder.script");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"a wait too long for the clock", {"--script", file("a", "wait 0.1\nwait 1e19\n")}, "a:2: wait takes"},
        {"a drag too long", {"--script", file("b", "drag 0 0 1 1 1e19\n")}, "b:1: drag takes"},
        {"a negative wait", {"--script", file("c", "wait -1\n")}, "c:1: wait takes"},
        {"a NUL byte in a line", {"--script", file("d", std::string("wait 0.1\0junk\n", 14))}, "d:1: the line holds a NUL"},
        {"a folder for a script", {"--script", (dir_ / "folder.script").string()}, "it is a folder"},
        {"a missing script", {"--script", (dir_ / "none").string()}, "cannot read the script"},
        {"a seed out of range", {"--seed", "99999999999999999999999"}, "--seed takes a whole number"},
        {"a size out of range", {"--size", "99999999999x960"}, "--size takes WxH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(BadInput, NothingButARegularFileIsWrittenOver) {
    const auto targets = testfiles::makeNonRegularFiles(dir_.string());
    ASSERT_GE(targets.size(), 3u);
    for (const testfiles::NonRegularFile& f : targets) {
        SCOPED_TRACE(f.kind);
        Result shot = run({"--script", file("s", "wait 0.1\nshot " + f.path + "\nwait 1\n")});
        EXPECT_EQ(shot.status, 2);
        EXPECT_NE(shot.err.find("s:2: shot " + f.path + ": " + f.path + " is "), std::string::npos) << shot.err;
        Result trace = run({"--trace", f.path, "--script", file("t", "wait 0.1\n")});
        EXPECT_EQ(trace.status, 2);
        EXPECT_NE(trace.err.find("cannot write the trace: " + f.path + " is "), std::string::npos) << trace.err;
        EXPECT_EQ(testfiles::nodeKind(f.path), f.kind) << "the node was replaced";
    }
    // A write through a link would leave the node's kind unchanged, so the content is compared
    // too.
    std::ifstream linked(dir_ / "linked-file");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(linked), {}), "kept");
}

TEST_F(BadInput, ATraceThatCannotBeWrittenWholeFailsTheRun) {
#if defined(SPARKLE_UNDER_EMULATION) && defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's runtime stops on the emulator's memory map once a file-size
    // limit is set; the plain emulated build and both native builds run this test.
    GTEST_SKIP() << "a file-size limit stops the sanitizer's runtime under emulation";
#endif
    // The dumps make the trace grow. The first run has no limit and shows that the script succeeds
    // and how large its trace gets, so the second can fail only through the limit.
    const std::string script = file("s", "wait 0.5\ndump\ndump\ndump\ndump\n");
    Result whole = run({"--trace", (dir_ / "whole.jsonl").string(), "--script", script});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // The limit lets the store (8 KiB) be written, but not the trace.
    ASSERT_GT(fs::file_size(dir_ / "whole.jsonl"), 32768u) << "the trace must outgrow the limit below";
    // The limit counts for each file separately: the store fits under 16384 bytes, while a trace
    // of over 32768 cannot. The game itself ends well, and closing the trace turns its status 0
    // into 2.
    Result cut = run({"--trace", (dir_ / "cut.jsonl").string(), "--script", script}, 16384);
    EXPECT_EQ(cut.status, 2);
    EXPECT_NE(cut.err.find("the trace is incomplete: cannot write " + (dir_ / "cut.jsonl").string()),
              std::string::npos)
        << cut.err;
}

TEST_F(BadInput, HostTextsFromOutsideLeaveAValidTraceAndAnEscapedErrorStream) {
    const std::string trace = (dir_ / "t.jsonl").string();
    // The first text is not valid UTF-8 and the second starts with a terminal escape. Neither is
    // JSON, yet the run must go on and end with 0.
    Result r = run({"--trace", trace, "--script", file("s", "host \xf6\x83\x9e\nhost \x1b[31mred\nwait 0.1\n")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "a raw escape byte reached the terminal";
    // The doubled backslash matches the four printed characters \x1B, not the byte itself.
    EXPECT_NE(r.err.find("error: on line 1: '[' or '{' expected near '\\x1B'\n"), std::string::npos) << r.err;
    std::ifstream in(trace);
    std::vector<std::string> hostTexts;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        json_error_t error;
        // Jansson refuses invalid UTF-8, so parsing each line also proves that the bad bytes were
        // replaced before they were written.
        json_t* event = json_loads(line.c_str(), 0, &error);
        ASSERT_NE(event, nullptr) << error.text << ": " << line;
        if (std::string(json_string_value(json_object_get(event, "ev"))) == "host_in")
            hostTexts.push_back(json_string_value(json_object_get(event, "text")));
        // The strings read from the event belong to it, so it is released only after the text has
        // been copied.
        json_decref(event);
    }
    EXPECT_GT(lines, 2);
    ASSERT_EQ(hostTexts.size(), 2u);
    // F6 can start no UTF-8 sequence, and 83 and 9E are continuation bytes with nothing to
    // continue, so each is replaced by itself.
    EXPECT_EQ(hostTexts[0], "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD") << "three bad bytes, three U+FFFD";
}

}  // namespace
