/*
 * Builds trace lines as JSON text and hands them to the capture list and the sink. A TraceEvent
 * collects its members as ready-made text through the typed adders, and emit wraps them with the
 * time and kind. Strings pass through one UTF-8 check, shared with the terminal escaper, so that a
 * stray byte cannot spoil a line. The number formatters aim for short text that still reads back
 * as the same value.
 */
#include "engine/core/Trace.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 if it is not one.
size_t utf8SequenceLength(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    // Lead bytes: C2-DF start two bytes, E0-EF three, F0-F4 four; 80-C1 and F5-FF start none.
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // The length is checked before any later byte is read, so a sequence cut off at the end of the
    // text yields 0.
    if (n == 0 || i + n > text.size()) return 0;
    // Each following byte must have the form 10xxxxxx; the checks after this loop narrow the
    // second byte further for four of the lead bytes.
    for (size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    unsigned char c1 = byte(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0;  // beyond U+10FFFF
    return n;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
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
                } else if (c < 0x80) {
                    out.push_back(static_cast<char>(c));
                } else if (size_t n = utf8SequenceLength(text, i)) {
                    out.append(text.substr(i, n));
                    // The loop's own ++i covers the last byte: for a three-byte sequence, i moves
                    // 2 here and 1 there.
                    i += n - 1;
                } else {
                    // Only one byte is consumed, so each bad byte gets its own replacement: a text
                    // ending in the cut-off sequence E2 82 yields two.
                    out += "\\ufffd";  // bytes that are not UTF-8 would make the line invalid JSON
                }
        }
    }
    out.push_back('"');
}

std::string escapeControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&out](unsigned char c) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                hex(c);
            else
                out.push_back(static_cast<char>(c));
            continue;
        }
        size_t n = utf8SequenceLength(text, i);
        // U+0080 to U+009F (C2 80 to C2 9F) are control characters too.
        bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (n == 0 || c1) {
            // A C1 character is written byte by byte, so C2 85 becomes \xC2\x85 and i then skips
            // the second byte. A malformed byte is written alone, and scanning resumes at the next
            // one.
            for (size_t k = 0; k < (c1 ? 2 : 1); ++k) hex(static_cast<unsigned char>(text[i + k]));
            i += c1 ? 1 : 0;
            continue;
        }
        out.append(text.substr(i, n));
        i += n - 1;
    }
    return out;
}

std::string formatJsonNumber(double value) {
    // JSON has no spelling for NaN or infinity.
    if (!std::isfinite(value)) return "null";
    // Integral values print without a fraction; others in their shortest exact form.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        char buf[32];
        // Below 1e15 this is at most 15 digits and a sign, so it fits the buffer; 3.0 prints as 3.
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
    // The float overload looks for the fewest digits that identify the value among floats.
    // Widening to double first would turn 0.1f into 0.10000000149011612 instead of 0.1.
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

TraceEvent::TraceEvent(std::string_view kind) : kind_(kind) {}

void TraceEvent::key(std::string_view k) {
    // The comma needs no first-member test, because emit puts "t" and "ev" ahead of the members.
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
    // The text goes in unchecked and unescaped, so the caller must pass exactly one complete JSON
    // value.
    members_ += json;
    return *this;
}

void Trace::emit(const TraceEvent& event) {
    if (!enabled()) return;
    // Times are rounded to microseconds so that frame times print as short decimals.
    double t = now_ ? now_() : 0.0;
    // A time of 0.0166666667 becomes 0.016667.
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
    // The kind is escaped just as emit escapes it, so one containing quotes or control characters
    // still matches.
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
