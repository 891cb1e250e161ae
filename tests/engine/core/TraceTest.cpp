// Trace lines are valid JSON whatever text they carry.

#include <gtest/gtest.h>

#include "engine/core/Trace.h"

namespace engine {
namespace {

TEST(TraceJson, StringsAreEscapedAndStayValidUtf8) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"quote \" and \\ slash", "\"quote \\\" and \\\\ slash\""},
        {"line\nbreak\ttab\x01", "\"line\\nbreak\\ttab\\u0001\""},
        {"caf\xC3\xA9 \xF0\x9F\x92\x8E", "\"caf\xC3\xA9 \xF0\x9F\x92\x8E\""},  // kept as it is
        {"bad \xFF byte", "\"bad \\ufffd byte\""},
        {"cut \xE2\x82", "\"cut \\ufffd\\ufffd\""},
        {"overlong \xC0\xAF", "\"overlong \\ufffd\\ufffd\""},
        {"surrogate \xED\xA0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
        // Each bad byte becomes one U+FFFD; the good text around it is kept.
        {"\xF5\x80\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},       // lead byte beyond U+10FFFF
        {"\xF6\x83\x9E", "\"\\ufffd\\ufffd\\ufffd\""},                   // F6 once passed as a 3-byte lead
        {"\xF8\x88\x80\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\""},  // old 5-byte form
        {"\xFE\xFF" "a", "\"\\ufffd\\ufffda\""},
        {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},       // U+110000
        {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},                        // U+10FFFF, the last one
        {"\xF0\x8F\xBF\xBF", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},       // overlong four bytes
        {"\xE0\x9F\xBF", "\"\\ufffd\\ufffd\\ufffd\""},                   // overlong three bytes
        {"\xC1\xBF", "\"\\ufffd\\ufffd\""},                               // overlong two bytes
        {"\xED\xBF\xBF", "\"\\ufffd\\ufffd\\ufffd\""},                   // low surrogate
        {"\xED\x9F\xBF\xEE\x80\x80", "\"\xED\x9F\xBF\xEE\x80\x80\""},     // U+D7FF and U+E000 around them
        {"\x80 lone", "\"\\ufffd lone\""},
        {"\xC3(", "\"\\ufffd(\""},                                         // lead without continuation
        {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},                                  // U+FFFD itself is kept
    };
    for (const Case& c : cases) {
        std::string out;
        appendJsonString(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(TraceJson, ControlBytesAreEscapedForTheTerminal) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"near 'x'", "near 'x'"},
        {"\x1b[31mred", "\\x1B[31mred"},
        {"bell\a del\x7f", "bell\\x07 del\\x7F"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"line\nfeed\r", "line\\x0Afeed\\x0D"},
        {"caf\xC3\xA9 \xF0\x9F\x92\x8E", "caf\xC3\xA9 \xF0\x9F\x92\x8E"},
        {"csi \xC2\x9B", "csi \\xC2\\x9B"},  // U+009B, a control character in UTF-8
        {"nbsp \xC2\xA0", "nbsp \xC2\xA0"},
        {"raw \x9B\xF6\x83", "raw \\x9B\\xF6\\x83"},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeControlBytes(c.in), c.out) << c.in;
}

TEST(TraceJson, EventsCarryTimeKindAndFieldsInOrder) {
    Trace t;
    t.startCapture();
    double now = 1.0 / 3;
    t.setClock([&] { return now; });
    t.emit(TraceEvent("effect").str("file", "a.mp3").boolean("loop", false).integer("id", 3).null("x").num("v", 0.5));
    ASSERT_EQ(t.captured().size(), 1u);
    EXPECT_EQ(t.captured()[0],
              "{\"t\":0.333333,\"ev\":\"effect\",\"file\":\"a.mp3\",\"loop\":false,\"id\":3,\"x\":null,\"v\":0.5}");
    EXPECT_EQ(t.capturedOfKind("effect").size(), 1u);
    EXPECT_EQ(t.capturedOfKind("eff").size(), 0u);
    EXPECT_EQ(formatJsonFloat(566.66681f), "566.6668");
    t.reset();
}

}  // namespace
}  // namespace engine
