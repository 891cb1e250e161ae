// Verbose lines reach every sink, as any line does, but the terminal only when asked for;
// ordinary lines (the warnings and errors) always reach it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace engine {
namespace {

// What the log writes to stderr while `body` runs.
template <class F>
std::string stderrOf(F body) {
    std::fflush(stderr);
    char path[] = "/tmp/sparkle-log-XXXXXX";
    int file = mkstemp(path);
    EXPECT_GE(file, 0);
    int saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    return text.str();
}

TEST(Log, VerboseLinesReachTheTerminalOnlyWhenAskedAndEverySinkAlways) {
    struct Case {
        bool toStderr, verboseToStderr;
        const char* terminal;  // what stderr shows of one ordinary and one verbose line
    };
    const Case cases[] = {
        {true, false, "warning 1\n"},
        {true, true, "warning 1\nload next scene crash\n"},
        {false, true, ""},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        setLogToStderr(c.toStderr);
        setVerboseToStderr(c.verboseToStderr);
        std::string shown = stderrOf([] {
            log("warning %d", 1);
            logVerboseLine("load next scene crash");
        });
        setLogToStderr(false);
        setVerboseToStderr(false);
        EXPECT_EQ(shown, c.terminal) << c.toStderr << c.verboseToStderr;
        ASSERT_EQ(capture.lines().size(), 2u);
        EXPECT_EQ(capture.lines()[1], "load next scene crash") << "the sinks (the trace) get the line as it stands";
    }
}

TEST(Log, ALongVerboseLineIsWrittenWhole) {
    LogCapture capture;
    const std::string tail(2000, 'x');
    logVerbose("ad size form java %s", tail.c_str());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "ad size form java " + tail);
}

// A host's sink may call back into code that logs, and may turn stderr off or on: the line it
// causes goes to stderr alone (not back into the sinks), and nothing waits on the sinks' lock.
TEST(Log, ASinkThatLogsOrTurnsStderrDoesNotWaitOnItself) {
    std::vector<std::string> got;
    int id = engine::addLogSink([&](std::string_view line) {
        got.emplace_back(line);
        engine::setLogToStderr(false);
        engine::log("logged from inside the sink for \"%.*s\"", static_cast<int>(line.size()), line.data());
        engine::setLogToStderr(true);
    });
    engine::LogCapture capture;
    engine::logLine("outer line");
    engine::logLine("second line");
    engine::removeLogSink(id);

    EXPECT_EQ(got, (std::vector<std::string>{"outer line", "second line"}));
    // The capture (a sink after the logging one) sees the outer lines only.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"outer line", "second line"}));
}

}  // namespace
}  // namespace engine
