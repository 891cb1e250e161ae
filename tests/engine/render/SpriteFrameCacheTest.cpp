/*
 * Drives SpriteFrameCache against real files: each test writes a property list beside one
 * generated PNG in a temporary folder, loads the list and checks which frames can then be looked
 * up by name. The text comes from frame(), whose entries are joined and wrapped by frameList().
 * Loading runs from the frame cache through the texture cache to the file system, so SetUp
 * prepares the sheet, the asset root and the search path before a test adds a list. Failures are
 * judged by the returned frame count together with the captured log.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

// Wraps already built frame entries in a complete list. The optional extra text goes between the
// image and the frames, which is where the tests put a declared sheet size. Nothing is escaped, so
// arguments have to be valid XML text.
std::string frameList(const std::string& image, const std::string& frames, const std::string& extra = "") {
    return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n"
           "<key>format</key><string>sparkle-frames</string>\n<key>version</key><integer>1</integer>\n"
           "<key>image</key><string>" + image + "</string>\n" + extra + "<key>frames</key><dict>\n" + frames +
           "</dict>\n</dict></plist>\n";
}

// Writes the numbers exactly as given, with no range check, so a test can describe rectangles the
// cache must refuse, such as x = -1 or w = 0.
std::string frame(const std::string& name, int x, int y, int w, int h) {
    return "<key>" + name + "</key><dict><key>x</key><integer>" + std::to_string(x) + "</integer><key>y</key><integer>" +
           std::to_string(y) + "</integer><key>w</key><integer>" + std::to_string(w) +
           "</integer><key>h</key><integer>" + std::to_string(h) + "</integer></dict>\n";
}

class SpriteFrameCacheTest : public ::testing::Test {
protected:
    // The 256 x 64 sheet sets the real bounds for every rectangle used below. A fatal failure here
    // keeps the test body from running, so no test goes on without its sheet.
    void SetUp() override {
        files.setTrace(&trace_);
        engine::setLogToStderr(false);
        std::filesystem::create_directories(assets.file("scenes/coins"));
        auto png = engine::encodePng(rendertest::gradientImage(256, 64));
        ASSERT_TRUE(png);
        rendertest::writeFile(assets.file("scenes/coins/coinPlist.png"), *png);
        files.setAssetRoot(assets.path());
        files.addSearchPath("scenes");
    }
    void TearDown() override {
        engine::setLogToStderr(true);
    }
    void writeList(const std::string& name, const std::string& text) { rendertest::writeFile(assets.file(name), text); }

    // The order of these members matters: files keeps a pointer to the trace, textures is built
    // from files and frames from textures. Members are destroyed in reverse, so each one outlives
    // those that refer to it.
    rendertest::TempDir assets;
    engine::Trace trace_;
    engine::FileSystem files;
    engine::TextureCache textures{files};
    engine::SpriteFrameCache frames{textures};
};

TEST_F(SpriteFrameCacheTest, LoadsFramesOfASheetBesideTheList) {
    writeList("scenes/coins/coinPlist.plist",
              frameList("coinPlist.png", frame("0.png", 0, 0, 64, 64) + frame("1.png", 64, 0, 64, 64) +
                                             frame("4.png", 192, 0, 64, 64),
                        "<key>size</key><array><integer>256</integer><integer>64</integer></array>\n"));
    // Reached through the search path, and the sheet named relative to the list's folder.
    EXPECT_EQ(frames.addFrameList("coins/coinPlist.plist"), 3u);
    engine::SpriteFrame* one = frames.frame("1.png");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->rect(), (engine::PixelRect{64, 0, 64, 64}));
    EXPECT_EQ(one->name(), "1.png");
    EXPECT_EQ(one->texture(), textures.get("coins/coinPlist.png").get()) << "frames share the cached sheet";
    // The names jump from 1.png to 4.png; the gap stays empty and a lookup gives nothing.
    EXPECT_FALSE(frames.frame("2.png"));

    frames.removeAll();
    EXPECT_EQ(frames.size(), 0u);
    EXPECT_FALSE(frames.frame("0.png"));
}

TEST_F(SpriteFrameCacheTest, AFrameOutsideTheSheetIsSkippedAndTheRestLoad) {
    struct Case {
        const char* what;
        std::string frame;
    };
    // The sheet is 256 x 64 but the list declares 128 x 64, and a frame has to fit both. Frame "a"
    // ends at 200 + 64 = 264, past either width, while "e" ends at 100 + 64 = 164, inside the
    // picture but past the declared 128. The sides of "f" fit an int, but their product does not.
    const Case outside[] = {
        {"past the right edge", frame("a", 200, 0, 64, 64)},
        {"past the bottom", frame("b", 0, 10, 64, 64)},
        {"negative origin", frame("c", -1, 0, 10, 10)},
        {"empty", frame("d", 0, 0, 0, 10)},
        {"past the declared size", frame("e", 100, 0, 64, 32)},
        {"huge", frame("f", 0, 0, 2147483647, 2147483647)},
    };
    // The good frame comes first in the text and fits both sizes, so a count of 1 means that the
    // six bad ones were dropped singly and did not fail the list.
    std::string all = frame("good", 0, 0, 32, 32);
    for (const Case& c : outside) all += c.frame;
    writeList("scenes/coins/sheet.plist",
              frameList("coinPlist.png", all,
                        "<key>size</key><array><integer>128</integer><integer>64</integer></array>\n"));
    engine::LogCapture logs;
    EXPECT_EQ(frames.addFrameList("scenes/coins/sheet.plist"), 1u);
    EXPECT_TRUE(frames.frame("good"));
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        EXPECT_FALSE(frames.frame(name)) << name;
        // The space after the name makes the whole name match, not just its first letter.
        EXPECT_TRUE(logs.contains(std::string("frame ") + name + " ")) << name;
    }
}

TEST_F(SpriteFrameCacheTest, BrokenListsLoadNothingAndNameTheFile) {
    struct Case {
        const char* what;
        std::string text;
        const char* logged;
    };
    const Case cases[] = {
        {"malformed XML", "<plist><dict><key>frames</key><dict>", "malformed XML"},
        {"root not a dict", "<plist><array/></plist>", "not <dict>"},
        {"particle file", "<plist><dict><key>format</key><string>sparkle-particles</string></dict></plist>",
         "not \"sparkle-frames\""},
        {"no frames", "<plist><dict><key>image</key><string>coinPlist.png</string></dict></plist>", "no frames"},
        {"missing sheet", frameList("nosuch.png", frame("x", 0, 0, 1, 1)), "could not be loaded"},
    };
    // Each pass overwrites the same file and opens its own log capture, so a message left by an
    // earlier case cannot satisfy a later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeList("scenes/coins/broken.plist", c.text);
        engine::LogCapture logs;
        EXPECT_EQ(frames.addFrameList("scenes/coins/broken.plist"), 0u);
        EXPECT_TRUE(logs.contains("scenes/coins/broken.plist")) << "the file is named";
        EXPECT_TRUE(logs.contains(c.logged));
    }
    // Checked after all the cases, so a list that returned 0 but still left frames behind would
    // show up here.
    EXPECT_EQ(frames.size(), 0u);
    EXPECT_EQ(frames.addFrameList("scenes/none.plist"), 0u);
}

TEST_F(SpriteFrameCacheTest, ALaterListReplacesFramesOfTheSameName) {
    writeList("scenes/coins/first.plist", frameList("coinPlist.png", frame("0.png", 0, 0, 10, 10)));
    writeList("scenes/coins/second.plist", frameList("coinPlist.png", frame("0.png", 20, 20, 5, 5)));
    frames.addFrameList("scenes/coins/first.plist");
    frames.addFrameList("scenes/coins/second.plist");
    ASSERT_TRUE(frames.frame("0.png"));
    // Both position and size differ between the two lists, and the size of 1 shows that the second
    // frame took the place of the first.
    EXPECT_EQ(frames.frame("0.png")->rect(), (engine::PixelRect{20, 20, 5, 5}));
    EXPECT_EQ(frames.size(), 1u);
}

}  // namespace
