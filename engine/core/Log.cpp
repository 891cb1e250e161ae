#include "engine/core/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {
namespace {

struct Sinks {
    std::mutex mutex;
    std::vector<std::pair<int, LogSink>> list;
    int nextId = 1;
    // Atomic, so that a sink may turn them (its lock is held while the sinks run).
    std::atomic<bool> toStderr = true;
    std::atomic<bool> verboseToStderr = false;
};

Sinks& sinks() {
    static Sinks s;
    return s;
}

thread_local ThreadLogBuffer* threadBuffer = nullptr;
// Set while this thread runs the sinks.
thread_local bool inSinks = false;

struct InSinks {
    InSinks() { inSinks = true; }
    ~InSinks() { inSinks = false; }
};

}  // namespace

ThreadLogBuffer::ThreadLogBuffer() : outer_(threadBuffer) { threadBuffer = this; }
ThreadLogBuffer::~ThreadLogBuffer() { threadBuffer = outer_; }

std::vector<std::string> ThreadLogBuffer::take() {
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
}

void writeLine(std::string_view line, bool verbose) {
    if (ThreadLogBuffer* buffer = threadBuffer) {
        buffer->lines_.emplace_back(line);
        return;
    }
    // A line logged by a sink's own work (a host's sink that calls back into the library):
    // the sinks' lock is held on this thread, and the line would come back to the sink that
    // is writing. It goes to stderr alone.
    if (inSinks) {
        if (verbose && !sinks().verboseToStderr) return;
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        return;
    }
    Sinks& s = sinks();
    std::lock_guard lock(s.mutex);
    if (s.toStderr && (!verbose || s.verboseToStderr))
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    InSinks running;
    for (auto& [id, sink] : s.list) sink(line);
}

namespace {

void writeFormatted(bool verbose, const char* format, va_list args) {
    char stackBuf[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(stackBuf, sizeof stackBuf, format, args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<size_t>(n) < sizeof stackBuf) {
        va_end(copy);
        writeLine(std::string_view(stackBuf, n), verbose);
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    big.resize(n);
    writeLine(big, verbose);
}

}  // namespace

void logLine(std::string_view line) { writeLine(line, false); }
void logVerboseLine(std::string_view line) { writeLine(line, true); }

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeFormatted(false, format, args);
    va_end(args);
}

void logVerbose(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeFormatted(true, format, args);
    va_end(args);
}

int addLogSink(LogSink sink) {
    Sinks& s = sinks();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.list.emplace_back(id, std::move(sink));
    return id;
}

void removeLogSink(int id) {
    Sinks& s = sinks();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.list, [id](const auto& e) { return e.first == id; });
}

void setLogToStderr(bool on) { sinks().toStderr = on; }

void setVerboseToStderr(bool on) { sinks().verboseToStderr = on; }

LogCapture::LogCapture() : id_(addLogSink([this](std::string_view l) { lines_.emplace_back(l); })) {}
LogCapture::~LogCapture() { removeLogSink(id_); }

bool LogCapture::contains(std::string_view text) const {
    for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace engine
