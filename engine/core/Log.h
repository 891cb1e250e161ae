#pragma once
// The debug log: plain lines without levels. Every line goes to each registered sink
// (stderr by default; the trace, the tests and a host add their own). A line logged while a
// sink runs on the same thread goes to stderr alone, so a sink may call code that logs.
//
// Verbose lines are the game's running commentary (a scene loading the next one, a host answer
// arriving, the banner's sizes): every sink receives them as it receives any line, so they
// stand in the trace as they are, but stderr shows them only once setVerboseToStderr(true)
// asks for them. Warnings and errors are ordinary lines and always reach stderr.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// What log(), logLine() and their verbose forms call.
void writeLine(std::string_view line, bool verbose);

using LogSink = std::function<void(std::string_view line)>;

// Writes one printf-style line to every sink. Safe from any thread.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes one line as it stands.
void logLine(std::string_view line);
// The same for verbose lines.
void logVerbose(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logVerboseLine(std::string_view line);

// Registers a sink; returns an id for removeLogSink.
int addLogSink(LogSink sink);
void removeLogSink(int id);
// Turns the default stderr sink on or off: tests keep their output quiet, and a host that takes
// the lines through a sink of its own (the JNI library's Java host) turns it off. May be
// called from a sink.
void setLogToStderr(bool on);
// Whether verbose lines reach the stderr sink too (off by default).
void setVerboseToStderr(bool on);

// Keeps the lines logged on the thread that makes it, while it lives, instead of writing them:
// a worker whose lines must reach the sinks (the trace among them) from the main thread.
// Verbose lines are kept with the others and handed over as ordinary lines (a worker's lines
// are the audio device's opening, which has none).
class ThreadLogBuffer {
public:
    ThreadLogBuffer();
    ~ThreadLogBuffer();
    ThreadLogBuffer(const ThreadLogBuffer&) = delete;
    ThreadLogBuffer& operator=(const ThreadLogBuffer&) = delete;
    // The lines kept so far, handed over.
    std::vector<std::string> take();

private:
    friend void writeLine(std::string_view line, bool verbose);
    std::vector<std::string> lines_;
    ThreadLogBuffer* outer_;
};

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
