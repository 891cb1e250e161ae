#include "engine/core/Trace.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace engine {

void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

std::string formatJsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    // Integral values print without a fraction; others in their shortest exact form.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string formatJsonFloat(float value) {
    if (!std::isfinite(value)) return "null";
    if (value == std::floor(value) && std::fabs(value) < 1e7f) return formatJsonNumber(value);
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

TraceEvent::TraceEvent(std::string_view kind) : kind_(kind) {}

void TraceEvent::key(std::string_view k) {
    members_.push_back(',');
    appendJsonString(members_, k);
    members_.push_back(':');
}

TraceEvent& TraceEvent::str(std::string_view k, std::string_view value) {
    key(k);
    appendJsonString(members_, value);
    return *this;
}

TraceEvent& TraceEvent::num(std::string_view k, double value) {
    key(k);
    members_ += formatJsonNumber(value);
    return *this;
}

TraceEvent& TraceEvent::integer(std::string_view k, long long value) {
    key(k);
    members_ += std::to_string(value);
    return *this;
}

TraceEvent& TraceEvent::boolean(std::string_view k, bool value) {
    key(k);
    members_ += value ? "true" : "false";
    return *this;
}

TraceEvent& TraceEvent::null(std::string_view k) {
    key(k);
    members_ += "null";
    return *this;
}

TraceEvent& TraceEvent::raw(std::string_view k, std::string_view json) {
    key(k);
    members_ += json;
    return *this;
}

Trace& Trace::get() {
    static Trace trace;
    return trace;
}

void Trace::emit(const TraceEvent& event) {
    if (!enabled()) return;
    // Times are rounded to microseconds so that frame times print as short decimals.
    double t = now_ ? now_() : 0.0;
    t = std::round(t * 1e6) / 1e6;
    std::string line = "{\"t\":" + formatJsonNumber(t) + ",\"ev\":";
    appendJsonString(line, event.kind());
    line += event.members();
    line.push_back('}');
    if (capturing_) captured_.push_back(line);
    if (sink_) sink_(line);
}

std::vector<std::string> Trace::capturedOfKind(std::string_view kind) const {
    std::string needle = ",\"ev\":";
    appendJsonString(needle, kind);
    std::vector<std::string> out;
    for (const auto& line : captured_) {
        auto pos = line.find(needle);
        // The kind must be followed by the next member or the end of the object.
        if (pos != std::string::npos) {
            char after = line[pos + needle.size()];
            if (after == ',' || after == '}') out.push_back(line);
        }
    }
    return out;
}

void Trace::reset() {
    now_ = nullptr;
    sink_ = nullptr;
    capturing_ = false;
    captured_.clear();
}

}  // namespace engine
