/*
 * Parses trace lines into events and answers queries about them. Both constructors feed their
 * lines to add, which keeps a JSON object as an event and puts other lines on a separate list. The
 * queries scan the events in reading order and may return pointers into the log, so those pointers
 * must not outlive the events it holds.
 */
#include "tests/support/TraceLog.h"

#include <cstdlib>
#include <fstream>

namespace test_support {

std::string Event::str(const char* key) const {
    json_t* v = json_object_get(json, key);
    return json_is_string(v) ? std::string(json_string_value(v), json_string_length(v)) : std::string();
}

// An absent or non-numeric field reads as 0; has() tells it from a real 0.
double Event::num(const char* key) const { return json_number_value(json_object_get(json, key)); }

// Jansson gives 0 for a real here, so a field written as 3.0 reads as 0, not 3.
long long Event::integer(const char* key) const { return json_integer_value(json_object_get(json, key)); }

bool Event::flag(const char* key) const { return json_is_true(json_object_get(json, key)); }

bool Event::has(const char* key) const { return json_object_get(json, key) != nullptr; }

std::string Event::jsonText(const char* key) const {
    json_t* v = json_object_get(json, key);
    if (!v) return {};
    // The field may be a bare string or number, hence JSON_ENCODE_ANY. The returned buffer belongs
    // to this method, which frees it below.
    char* s = json_dumps(v, JSON_COMPACT | JSON_ENCODE_ANY);
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

namespace {

// Searches depth first and compares whole string values; object keys are not compared. A null
// value matches nothing.
bool holds(json_t* v, const std::string& text) {
    if (json_is_string(v)) return std::string(json_string_value(v), json_string_length(v)) == text;
    if (json_is_array(v)) {
        for (size_t i = 0; i < json_array_size(v); ++i)
            if (holds(json_array_get(v, i), text)) return true;
    }
    if (json_is_object(v)) {
        const char* k;
        json_t* child;
        json_object_foreach(v, k, child) {
            if (holds(child, text)) return true;
        }
    }
    return false;
}

}  // namespace

bool Event::holdsString(const char* key, const std::string& text) const {
    return holds(json_object_get(json, key), text);
}

TraceLog::TraceLog(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) add(line);
}

TraceLog::TraceLog(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) add(line);
}

TraceLog::TraceLog(TraceLog&& other) noexcept : events_(std::move(other.events_)), bad_(std::move(other.bad_)) {
    // Each event holds one JSON reference that the destructor releases, so the moved-from log must
    // keep none.
    other.events_.clear();
}

TraceLog::~TraceLog() {
    for (auto& e : events_) json_decref(e.json);
}

void TraceLog::add(const std::string& line) {
    json_error_t err;
    json_t* j = json_loadb(line.data(), line.size(), 0, &err);
    if (!j || !json_is_object(j)) {
        json_decref(j);
        bad_.push_back(line);
        return;
    }
    const char* ev = json_string_value(json_object_get(j, "ev"));
    events_.push_back({json_number_value(json_object_get(j, "t")), ev ? ev : "", j});
}

std::vector<const Event*> TraceLog::all(const std::string& kind, const std::function<bool(const Event&)>& pred) const {
    std::vector<const Event*> out;
    for (const auto& e : events_)
        if (e.ev == kind && (!pred || pred(e))) out.push_back(&e);
    return out;
}

const Event* TraceLog::first(const std::string& kind, double from,
                             const std::function<bool(const Event&)>& pred) const {
    // The small tolerance lets an event still count when its time differs from `from` by rounding
    // alone.
    for (const auto& e : events_)
        if (e.ev == kind && e.t >= from - 1e-9 && (!pred || pred(e))) return &e;
    return nullptr;
}

const Event* TraceLog::scene(const std::string& name, const char* phase, int nth) const {
    // The countdown sits last in the condition, so it moves only on a full match: with nth 1 the
    // first match lowers it to 0 and the second is returned.
    for (const auto& e : events_)
        if (e.ev == "scene" && e.str("name") == name && e.str("phase") == phase && nth-- == 0) return &e;
    return nullptr;
}

std::vector<std::string> TraceLog::strings(const std::string& kind, const char* field) const {
    std::vector<std::string> out;
    for (const auto& e : events_)
        if (e.ev == kind && json_is_string(json_object_get(e.json, field))) out.push_back(e.str(field));
    return out;
}

std::vector<int> TraceLog::storedInts(const std::string& key) const {
    std::vector<int> out;
    for (const auto& e : events_)
        if (e.ev == "kv_set" && e.str("key") == key) out.push_back(static_cast<int>(e.integer("value")));
    return out;
}

}  // namespace test_support
