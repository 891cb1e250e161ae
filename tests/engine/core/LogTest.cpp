#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace {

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
