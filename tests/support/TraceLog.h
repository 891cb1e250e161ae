#pragma once
// A trace read back as typed events (kind, time and fields), from a trace file the program
// wrote or from the lines an engine captured. Both test levels read traces through this.

#include <jansson.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// One trace line, parsed; its fields live as long as the TraceLog that read it.
struct Event {
    double t = 0;
    std::string ev;
    json_t* json = nullptr;  // owned by the TraceLog

    // A string field, or "" when it is absent or not a string.
    std::string str(const char* key) const;
    double num(const char* key) const;
    long long integer(const char* key) const;
    bool flag(const char* key) const;
    bool has(const char* key) const;
    // A field as compact JSON, or "" when it is absent.
    std::string jsonText(const char* key) const;
    // Whether `text` is a string anywhere inside field `key` (nested objects and arrays too).
    bool holdsString(const char* key, const std::string& text) const;
};

class TraceLog {
public:
    // A trace file: one JSON object a line.
    explicit TraceLog(const std::filesystem::path& file);
    // Captured trace lines (Trace::captured and capturedOfKind).
    explicit TraceLog(const std::vector<std::string>& lines);
    ~TraceLog();
    TraceLog(TraceLog&& other) noexcept;
    TraceLog& operator=(TraceLog&&) = delete;
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    const std::vector<Event>& events() const { return events_; }
    // Lines that are not JSON objects.
    const std::vector<std::string>& badLines() const { return bad_; }

    // Every event of a kind that matches, in order.
    std::vector<const Event*> all(const std::string& kind,
                                  const std::function<bool(const Event&)>& pred = nullptr) const;
    // The first event of a kind at or after `from` that matches.
    const Event* first(const std::string& kind, double from,
                       const std::function<bool(const Event&)>& pred = nullptr) const;
    // The event of a scene's phase ("enter", "shown", ...), the n-th time (from 0).
    const Event* scene(const std::string& name, const char* phase, int nth = 0) const;
    // One string field of every event of a kind, in order (events without it are skipped).
    std::vector<std::string> strings(const std::string& kind, const char* field) const;
    // The integer values written to the store under `key` (kv_set events), in order.
    std::vector<int> storedInts(const std::string& key) const;

private:
    void add(const std::string& line);

    std::vector<Event> events_;
    std::vector<std::string> bad_;
};

}  // namespace test_support
