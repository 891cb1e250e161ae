#pragma once
// The trace: one JSON object per event, in the order events happen, each stamped with the
// virtual time "t" and the kind "ev". Each engine has one (Engine::trace()) and hands it to
// the services it adopts; the headless runner writes it to a file and tests read it back.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Builds one event. Field order is kept.
class TraceEvent {
public:
    explicit TraceEvent(std::string_view kind);
    TraceEvent& str(std::string_view key, std::string_view value);
    TraceEvent& num(std::string_view key, double value);
    TraceEvent& integer(std::string_view key, long long value);
    TraceEvent& boolean(std::string_view key, bool value);
    TraceEvent& null(std::string_view key);
    // A value that is already JSON text (an object, an array).
    TraceEvent& raw(std::string_view key, std::string_view json);

    const std::string& kind() const { return kind_; }
    // The fields after "t" and "ev", as JSON members without braces.
    const std::string& members() const { return members_; }

private:
    void key(std::string_view k);
    std::string kind_;
    std::string members_;
};

// Appends `text` to `out` as a JSON string literal (quotes included).
void appendJsonString(std::string& out, std::string_view text);
// `text` as it may be printed on a terminal: control bytes (C0, DEL, and C1 in UTF-8) and
// bytes that are not UTF-8 are written as \xHH; everything else is kept.
std::string escapeControlBytes(std::string_view text);
// Formats a number the way the trace writes it (shortest round-trip form).
std::string formatJsonNumber(double value);
// Formats a single-precision value in its shortest form (566.6668, not 566.6668090820312).
std::string formatJsonFloat(float value);

class Trace {
public:
    using Sink = std::function<void(const std::string& line)>;

    // The clock that stamps events (seconds since launch).
    void setClock(std::function<double()> now) { now_ = std::move(now); }
    // Where finished lines go; with no sink and no capture, emitting costs a branch.
    void setSink(Sink sink) { sink_ = std::move(sink); }
    bool enabled() const { return sink_ || capturing_; }

    void emit(const TraceEvent& event);

    // Keeps every line in memory (tests).
    void startCapture() { capturing_ = true; }
    void stopCapture() { capturing_ = false; captured_.clear(); }
    const std::vector<std::string>& captured() const { return captured_; }
    // Captured lines whose "ev" is `kind`.
    std::vector<std::string> capturedOfKind(std::string_view kind) const;

    // Drops sink, clock and capture.
    void reset();

    // The clock in use (empty: events are stamped 0).
    const std::function<double()>& clock() const { return now_; }

private:
    std::function<double()> now_;
    Sink sink_;
    bool capturing_ = false;
    std::vector<std::string> captured_;
};

// Base of the services that write trace events. A service writes nothing until an engine
// (or a test) hands it a trace; the engine does so when it adopts the service.
class Traced {
public:
    void setTrace(Trace* trace) { trace_ = trace; }
    Trace* trace() const { return trace_; }

protected:
    ~Traced() = default;
    void emitTrace(const TraceEvent& event) const {
        if (trace_) trace_->emit(event);
    }
    // Whether an event would be written (to skip building costly ones).
    bool tracing() const { return trace_ && trace_->enabled(); }

private:
    Trace* trace_ = nullptr;
};

}  // namespace engine
