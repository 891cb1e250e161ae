#pragma once
// The debug log: plain lines without levels. Every line goes to each registered sink
// (stderr by default; the trace and the tests add their own).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using LogSink = std::function<void(std::string_view line)>;

// Writes one printf-style line to every sink. Safe from any thread.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes one line as it stands.
void logLine(std::string_view line);

// Registers a sink; returns an id for removeLogSink.
int addLogSink(LogSink sink);
void removeLogSink(int id);
// Turns the default stderr sink on or off (tests keep their output quiet).
void setLogToStderr(bool on);

// Captures every log line while it lives; for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view text) const;

private:
    int id_;
    std::vector<std::string> lines_;
};

}  // namespace engine
