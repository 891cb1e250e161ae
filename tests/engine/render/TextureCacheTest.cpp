/*
 * Checks a cache that turns file names into shared textures: which names meet in one entry, when
 * pixels are decoded, what a damaged or oversized file yields, and how entries are dropped or
 * replaced. The tests write small PNGs into temporary folders, ask the cache for them through a
 * FileSystem, then look at the texture, the cache size, the log and the captured "missing" trace
 * events. A decode may run on a worker thread or at the first image() call, so a test either waits
 * for the workers or calls image() before it relies on pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/TextureCache.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

using engine::RefPtr;
using engine::Texture;

void writePng(const std::string& path, int w, int h) {
    // ASSERT_TRUE returns from the enclosing function, which is why this helper returns void; a
    // failure here leaves the helper, not the test that called it.
    auto png = engine::encodePng(rendertest::gradientImage(w, h));
    ASSERT_TRUE(png);
    rendertest::writeFile(path, *png);
}

// The CRC of a PNG chunk's type and data.
uint32_t chunkCrc(const std::string& bytes, size_t from, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    // Bitwise CRC-32 with the reflected polynomial. 0u - (c & 1) is all ones when the low bit is
    // set and zero otherwise, so the polynomial is applied without a branch.
    for (size_t i = from; i < from + size; ++i) {
        c ^= static_cast<uint8_t>(bytes[i]);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// A PNG whose image data is wrong past its zlib header; with `fixCrc` its chunk's checksum
// is made to hold again, as a faulty writer would leave it.
std::string pngWithBadPixelData(int w, int h, bool fixCrc) {
    std::string png = *engine::encodePng(rendertest::gradientImage(w, h));
    const size_t type = png.find("IDAT");
    // A chunk stores its length as four big-endian bytes just before the type. Only the low two
    // are read, so the data must stay under 65536 bytes, which a picture of a few pixels does.
    const size_t length = (static_cast<uint8_t>(png[type - 2]) << 8) | static_cast<uint8_t>(png[type - 1]);
    // Data starts at type + 4 and its first two bytes are the zlib header, so the overwriting
    // starts at type + 6. The first 0xFF there announces deflate's reserved block type 3, which no
    // decoder can accept.
    for (size_t i = type + 6; i < type + 4 + length; ++i) png[i] = static_cast<char>(0xFF);
    if (fixCrc) {
        // The checksum covers the four type bytes as well as the data, hence length + 4. It is
        // stored right after the data, highest byte first.
        const uint32_t crc = chunkCrc(png, type, length + 4);
        for (int k = 0; k < 4; ++k) png[type + 4 + length + k] = static_cast<char>(crc >> (24 - 8 * k));
    }
    return png;
}

// Declaration order matters: the cache refers to files, and files is given a pointer to trace_, so
// the members are destroyed in the reverse order, users first and the folders last.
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
        // Capture starts last, so the event counts in the tests cover only what the tests do
        // themselves.
        trace_.startCapture();
    }
    void TearDown() override {
        // The switch is not part of the fixture and would otherwise stay off for later tests in
        // the same process.
        engine::setLogToStderr(true);
    }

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
    // Four lookups under three names leave two entries, one per file.
    EXPECT_EQ(cache.size(), 2u);
}

TEST_F(TextureCacheTest, MissingOrUndecodableFilesAreReportedAndGiveNothing) {
    rendertest::writeFile(assets.file("broken.png"), "definitely not a png");
    engine::LogCapture logs;
    EXPECT_FALSE(cache.get("nothere.png"));
    EXPECT_FALSE(cache.get("broken.png"));
    EXPECT_EQ(cache.size(), 0u);
    auto missing = trace_.capturedOfKind("missing");
    // Each failed get() adds one event, in the order of the calls, and no entry is kept for it.
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_NE(missing[0].find("\"nothere.png\""), std::string::npos);
    EXPECT_NE(missing[1].find("\"broken.png\""), std::string::npos);
    EXPECT_TRUE(logs.contains("not a PNG"));
}

TEST_F(TextureCacheTest, SizeIsKnownAtOnceAndPixelsArriveDecodedForTheFirstDraw) {
    // An opaque picture (written as RGB) and one with transparency (RGBA), a pixel wide too.
    engine::Image opaque = engine::Image::blank(7, 5);
    // Every fourth byte is alpha, held at 255; the colours wrap modulo 256, so byte 40 becomes 280
    // - 256 = 24.
    for (size_t i = 0; i < opaque.pixels.size(); ++i) opaque.pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7);
    const std::vector<engine::Image> pictures = {rendertest::gradientImage(9, 4), opaque, rendertest::gradientImage(1, 3)};
    for (size_t i = 0; i < pictures.size(); ++i)
        rendertest::writeFile(assets.file("p" + std::to_string(i) + ".png"), *engine::encodePng(pictures[i]));

    // Without workers nothing is decoded until the pixels are looked at.
    engine::TextureCache lazy(files, {}, 0);
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        RefPtr<Texture> t = lazy.get("p" + std::to_string(i) + ".png");
        ASSERT_TRUE(t);
        // Must be asked before image(), which does the decoding here and turns the answer to true.
        EXPECT_FALSE(t->decoded());
        EXPECT_EQ(t->width(), pictures[i].width);
        EXPECT_EQ(t->height(), pictures[i].height);
        EXPECT_EQ(t->image().pixels, pictures[i].pixels);
        EXPECT_TRUE(t->decoded());
        EXPECT_EQ(t->opaque(), i != 0);  // a picture one pixel wide is all border, opaque
    }
    // With workers the same pixels come from the background.
    std::vector<RefPtr<Texture>> held;
    for (size_t i = 0; i < pictures.size(); ++i) held.push_back(cache.get("p" + std::to_string(i) + ".png"));
    // Without this wait decoded() would depend on how far the workers had got.
    cache.waitForDecodes();
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(held[i]->decoded());
        EXPECT_EQ(held[i]->image().pixels, pictures[i].pixels);
        EXPECT_EQ(held[i]->opaque(), i != 0);
    }
    EXPECT_TRUE(trace_.capturedOfKind("missing").empty());
}

TEST_F(TextureCacheTest, DamagedFileIsRefusedAtOnceAndBadDataUnderGoodChecksumsAtTheFirstDraw) {
    rendertest::writeFile(assets.file("torn.png"), pngWithBadPixelData(6, 4, false));
    rendertest::writeFile(assets.file("faulty.png"), pngWithBadPixelData(6, 4, true));
    engine::LogCapture logs;
    // A checksum that does not hold is found before any texture is made, as libpng's verdict.
    EXPECT_FALSE(cache.get("torn.png"));
    ASSERT_EQ(trace_.capturedOfKind("missing").size(), 1u);
    EXPECT_TRUE(logs.contains("cannot decode image"));

    RefPtr<Texture> faulty = cache.get("faulty.png");
    ASSERT_TRUE(faulty);
    EXPECT_EQ(faulty->width(), 6);
    EXPECT_EQ(trace_.capturedOfKind("missing").size(), 1u) << "nothing is known to be wrong yet";
    // The failed decode is reported by the time image() returns, so the events are fetched again
    // only afterwards.
    const engine::Image& drawn = faulty->image();
    auto missing = trace_.capturedOfKind("missing");
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_NE(missing[1].find("\"faulty.png\""), std::string::npos);
    EXPECT_TRUE(logs.contains("faulty.png"));
    // Drawn as nothing, as a sprite without a picture is.
    ASSERT_EQ(drawn.width, 6);
    // Size is kept from the header: 6 x 4 pixels of 4 bytes give 96 zero bytes, fully transparent.
    EXPECT_EQ(drawn.pixels, std::vector<uint8_t>(6 * 4 * 4, 0));
    EXPECT_FALSE(faulty->opaque());
}

TEST_F(TextureCacheTest, TexturesLetGoOrOutlivingTheCacheMidDecodeAreSafe) {
    rendertest::writeFile(assets.file("big.png"), *engine::encodePng(rendertest::gradientImage(300, 200)));
    const engine::Image expected = *engine::decodePng(*engine::readWholeFile(assets.file("big.png")));
    std::vector<RefPtr<Texture>> kept;
    {
        engine::TextureCache shortLived(files, {}, 2);
        for (int i = 0; i < 8; ++i) {
            RefPtr<Texture> t = shortLived.get("big.png");
            // Odd rounds keep their texture, four in all; in even rounds the last holder here goes
            // at the end of the round, possibly while its decode is still pending.
            if (i % 2) kept.push_back(t);
            shortLived.forget("big.png");  // the next get() reads afresh: a decode of its own
        }
        kept.push_back(shortLived.get("big.png"));
    }  // the cache and its workers end with decodes queued and running
    for (const RefPtr<Texture>& t : kept) EXPECT_EQ(t->image().pixels, expected.pixels);
    EXPECT_TRUE(trace_.capturedOfKind("missing").empty());
}

TEST_F(TextureCacheTest, PurgeUnusedKeepsTexturesSomeoneHolds) {
    RefPtr<Texture> held = cache.get("a.png");
    // The temporary RefPtr ends with this statement, leaving no holder in the test. The raw
    // pointer is only tested for null and must not be dereferenced after the purge.
    Texture* unheld = cache.get("b.png").get();
    ASSERT_TRUE(held && unheld);
    EXPECT_EQ(cache.purgeUnused(), 1u);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.find("a.png"), held);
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
    // Each rewrite has a different size, so the width alone tells which version of the file a
    // texture came from.
    writePng(photo, 6, 3);
    EXPECT_EQ(cache.get(photo), first) << "a cached file is not read again by itself";

    RefPtr<Texture> second = cache.reload(photo);
    ASSERT_TRUE(second);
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
    limits.maxWidth = 256;
    // Limits are set before the first get(); the width of 300 is over 256, while the height of 2
    // stays small.
    cache.setLimits(limits);
    engine::LogCapture logs;
    EXPECT_FALSE(cache.get("wide.png"));
    EXPECT_TRUE(logs.contains("exceed"));
}

}  // namespace
