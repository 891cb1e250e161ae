/*
 * Feeds small XML property lists to parsePropertyList and checks both the value tree it returns
 * and the error text it leaves on failure. The first test reads one document through the typed
 * accessors, including their fallbacks; the second runs a table of broken documents, each of which
 * must yield no tree and a message containing a given phrase.
 */
#include <gtest/gtest.h>

#include "engine/render/PropertyList.h"

namespace {

using engine::parsePropertyList;
using engine::PlistValue;

TEST(PropertyListTest, ReadsEveryValueType) {
    // Besides one value of each kind, the text holds a DOCTYPE, an escaped ampersand, blanks
    // around an integer and a repeated key, each of which the parser must accept.
    const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>name</key><string>Untitled &amp; more</string>
  <key>count</key><integer> -42 </integer>
  <key>rate</key><real>12.5</real>
  <key>whole</key><real>3</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>empty</key><string></string>
  <key>gravity</key><array><real>0</real><integer>-10</integer></array>
  <key>nested</key><dict><key>x</key><integer>7</integer></dict>
  <key>count</key><integer>5</integer>
</dict></plist>)";
    std::string error;
    auto root = parsePropertyList(text, error);
    ASSERT_TRUE(root) << error;
    EXPECT_EQ(root->stringAt("name"), "Untitled & more");
    EXPECT_EQ(root->integerAt("count"), 5) << "a repeated key: the last one wins";
    EXPECT_DOUBLE_EQ(root->realAt("rate"), 12.5);
    // A whole number written as a real can still be read as an integer.
    EXPECT_EQ(root->integerAt("whole"), 3);
    EXPECT_TRUE(root->find("on")->asBoolean());
    // The fallback is true on purpose: a result of false can then only come from the stored value.
    EXPECT_FALSE(root->find("off")->asBoolean(true));
    // A key that is present with an empty string counts as found, so the fallback is not used.
    EXPECT_EQ(root->stringAt("empty", "fallback"), "");
    const PlistValue* gravity = root->find("gravity");
    // The assertion stops the test before a null pointer or a value of another kind is used below.
    ASSERT_TRUE(gravity && gravity->isArray());
    ASSERT_EQ(gravity->items().size(), 2u);
    // The reverse conversion: an integer element read as a real.
    EXPECT_DOUBLE_EQ(gravity->items()[1].asReal(), -10.0);
    EXPECT_EQ(root->find("nested")->integerAt("x"), 7);
    // Absent keys and values of another type take the fallback.
    EXPECT_EQ(root->integerAt("absent", 9), 9);
    EXPECT_EQ(root->integerAt("name", 9), 9);
    // A boolean is not treated as a number, so the fallback is returned.
    EXPECT_DOUBLE_EQ(root->realAt("on", 1.5), 1.5);
    EXPECT_EQ(root->keys().front(), "name") << "keys keep file order";
}

TEST(PropertyListTest, MalformedInputIsRejectedWithAReason) {
    std::string deep = "<plist><dict><key>k</key>";
    // Every array is closed again, so the XML is well formed and the nesting depth is the only
    // ground for refusal.
    for (int i = 0; i < 100; ++i) deep += "<array>";
    for (int i = 0; i < 100; ++i) deep += "</array>";
    deep += "</dict></plist>";
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    // The phrases tell the stages apart: malformed XML comes from the markup itself, the others
    // from well-formed markup that breaks the plist rules. The overflow case has 20 digits, while
    // the largest signed 64-bit integer has 19.
    const Case cases[] = {
        {"empty", "", "malformed XML"},
        {"not XML", "{\"json\": true}", "malformed XML"},
        {"unclosed", "<plist><dict><key>a</key><integer>1</integer>", "malformed XML"},
        {"mismatched tags", "<plist><dict></array></plist>", "malformed XML"},
        {"wrong root", "<dict><key>a</key><true/></dict>", "not <plist>"},
        {"array at the top", "<plist><array/></plist>", "not <dict>"},
        {"two values at the top", "<plist><dict/><dict/></plist>", "more than one"},
        {"empty plist", "<plist></plist>", "empty"},
        {"value without key", "<plist><dict><string>x</string></dict></plist>", "where a <key> was expected"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>", "has no value"},
        {"key after key", "<plist><dict><key>a</key><key>b</key><true/></dict></plist>", "followed by another key"},
        {"bad integer", "<plist><dict><key>a</key><integer>12abc</integer></dict></plist>", "bad integer"},
        {"integer overflow", "<plist><dict><key>a</key><integer>99999999999999999999</integer></dict></plist>",
         "bad integer"},
        {"bad real", "<plist><dict><key>a</key><real>1.2.3</real></dict></plist>", "bad real"},
        {"infinite real", "<plist><dict><key>a</key><real>inf</real></dict></plist>", "bad real"},
        {"unknown element", "<plist><dict><key>a</key><data>AAAA</data></dict></plist>", "unknown element <data>"},
        {"too deep", deep, "nesting deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(parsePropertyList(c.text, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << "error was: " << error;
    }
}

}  // namespace
