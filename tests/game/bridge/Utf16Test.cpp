// The conversions between UTF-8 and the UTF-16 of Java strings that the JNI wire uses.

#include <gtest/gtest.h>

#include <string>

#include "engine/platform/jni/Utf16.h"

namespace {

// Checks utf16ToUtf8() and utf8ToUtf16() against fixed pairs. Valid texts must convert exactly
// both ways; invalid ones are tested in one direction, since a replacement character does not tell
// what it replaced.
struct Case {
    const char* label;
    std::u16string utf16;
    std::string utf8;
};

TEST(Utf16, ValidTextConvertsExactlyBothWays) {
    // The text with a NUL is built with an explicit length, as a bare literal would end at the
    // NUL.
    const Case cases[] = {
        {"ASCII", u"showAd {\"a\":1}", "showAd {\"a\":1}"},
        {"two and three bytes", u"\u00e9\u4e2d\u0080\u07ff\u0800\uffff", "\xC3\xA9\xE4\xB8\xAD\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {"surrogate pairs", u"\U0001F600\U00010000\U0010FFFF", "\xF0\x9F\x98\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"NUL inside", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"empty", u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(engine::utf16ToUtf8(c.utf16.data(), c.utf16.size()), c.utf8);
        EXPECT_EQ(engine::utf8ToUtf16(c.utf8), c.utf16);
    }
}

TEST(Utf16, WhatIsNotValidBecomesTheReplacementCharacter) {
    const std::u16string lone[] = {u"a\xD800", std::u16string(u"\xDC00x", 2), std::u16string(u"\xDBFF\xDBFF", 2)};
    const char* expected[] = {"a\xEF\xBF\xBD", "\xEF\xBF\xBDx", "\xEF\xBF\xBD\xEF\xBF\xBD"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(engine::utf16ToUtf8(lone[i].data(), lone[i].size()), expected[i]);

    // One U+FFFD stands for each rejected byte: E4 B8, lacking its third byte, gives two. The
    // literal "\x80" "a" is split because the hex escape would otherwise take in the a.
    const Case bad[] = {
        {"stray continuation", u"\uFFFDa", "\x80" "a"},
        {"overlong slash", u"\uFFFD\uFFFD", "\xC0\xAF"},
        {"encoded surrogate", u"\uFFFD\uFFFD\uFFFD", "\xED\xA0\x80"},
        {"past U+10FFFF", u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF4\x90\x80\x80"},
        {"cut short", u"x\uFFFD\uFFFD", "x\xE4\xB8"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(engine::utf8ToUtf16(c.utf8), c.utf16);
    }
}

}  // namespace
