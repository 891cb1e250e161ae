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
    };
    for (const Case& c : cases) {
        std::string out;
        appendJsonString(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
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
