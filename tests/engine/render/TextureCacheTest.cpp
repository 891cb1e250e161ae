/*
 * Checks how TextureCache maps names to shared textures, and when it reads a file again, drops an
 * entry or refuses an image. Small PNGs of distinct sizes are written to temporary asset and
 * writable folders, so a texture's width or height tells which file, or which version of it, was
 * loaded. Requests go from the cache through the file system, while the trace and the log record
 * the failures.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/TextureCache.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

using engine::RefPtr;
using engine::Texture;

// A failed ASSERT returns from this helper only; the calling function carries on with the failure
// recorded.
void writePng(const std::string& path, int w, int h) {
    auto png = engine::encodePng(rendertest::gradientImage(w, h));
    ASSERT_TRUE(png);
    rendertest::writeFile(path, *png);
}

class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        files.setTrace(&trace_);
        engine::setLogToStderr(false);
        std::filesystem::create_directories(assets.file("misc"));
        writePng(assets.file("a.png"), 4, 3);
        writePng(assets.file("misc/b.png"), 5, 2);
        files.setAssetRoot(assets.path());
        files.addSearchPath("misc");
        files.setWritableDir(writable.path());
        // Capture starts last, once the files and paths are in place, so the events a test reads
        // come from its own requests.
        trace_.startCapture();
    }
    void TearDown() override {
        engine::setLogToStderr(true);
    }

    // The cache refers to files, and files points to the trace, so both are declared ahead of
    // their users and destroyed after them.
    rendertest::TempDir assets;
    rendertest::TempDir writable;
    engine::Trace trace_;
    engine::FileSystem files;
    engine::TextureCache cache{files};
};

TEST_F(TextureCacheTest, NamesReachingOneFileShareOneTexture) {
    RefPtr<Texture> a = cache.get("a.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width(), 4);
    EXPECT_EQ(cache.get("a.png"), a);
    EXPECT_EQ(cache.get(assets.file("a.png")), a);  // absolute path to the same file
    RefPtr<Texture> b = cache.get("b.png");         // found through the search path
    ASSERT_TRUE(b);
    EXPECT_EQ(b->height(), 2);
    EXPECT_EQ(cache.size(), 2u);
}

TEST_F(TextureCacheTest, MissingOrUndecodableFilesAreReportedAndGiveNothing) {
    rendertest::writeFile(assets.file("broken.png"), "definitely not a png");
    engine::LogCapture logs;
    EXPECT_FALSE(cache.get("nothere.png"));
    EXPECT_FALSE(cache.get("broken.png"));
    // A failed load leaves no entry behind, neither for the absent file nor for the one that could
    // not be decoded.
    EXPECT_EQ(cache.size(), 0u);
    auto missing = trace_.capturedOfKind("missing");
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_NE(missing[0].find("\"nothere.png\""), std::string::npos);
    EXPECT_NE(missing[1].find("\"broken.png\""), std::string::npos);
    EXPECT_TRUE(logs.contains("not a PNG"));
}

TEST_F(TextureCacheTest, PurgeUnusedKeepsTexturesSomeoneHolds) {
    RefPtr<Texture> held = cache.get("a.png");
    // The temporary reference ends with this statement, so only the cache keeps this texture
    // alive. The raw pointer must not be followed after the purge, which is why the later check
    // goes by name.
    Texture* unheld = cache.get("b.png").get();
    ASSERT_TRUE(held && unheld);
    EXPECT_EQ(cache.purgeUnused(), 1u);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.find("a.png"), held);
    // The file is still on disk, so an empty result shows that find looks only at entries already
    // held and does not load.
    EXPECT_FALSE(cache.find("b.png"));
    held.reset();
    EXPECT_EQ(cache.purgeUnused(), 1u);
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(TextureCacheTest, RewrittenWritableFileIsReadAgainOnReloadOrForget) {
    const std::string photo = files.writablePath("photo.png");
    writePng(photo, 2, 2);
    RefPtr<Texture> first = cache.get(photo);
    ASSERT_TRUE(first);
    writePng(photo, 6, 3);
    EXPECT_EQ(cache.get(photo), first) << "a cached file is not read again by itself";

    RefPtr<Texture> second = cache.reload(photo);
    ASSERT_TRUE(second);
    // Reload makes a new texture and leaves the old object unchanged: width 6 here, while the
    // first reference still reports 2.
    EXPECT_EQ(second->width(), 6);
    EXPECT_EQ(first->width(), 2) << "holders keep the old picture";
    EXPECT_EQ(cache.get(photo), second);

    writePng(photo, 7, 1);
    cache.forget(photo);
    EXPECT_EQ(cache.get(photo)->width(), 7);

    std::filesystem::remove(photo);
    cache.forget(photo);  // the file is gone: the entry goes all the same
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(TextureCacheTest, OversizedImageIsRefusedByTheLimits) {
    writePng(assets.file("wide.png"), 300, 2);
    engine::ImageLimits limits;
    // Only the width breaks the limit, 300 against 256.
    limits.maxWidth = 256;
    cache.setLimits(limits);
    engine::LogCapture logs;
    EXPECT_FALSE(cache.get("wide.png"));
    EXPECT_TRUE(logs.contains("exceed"));
}

}  // namespace
