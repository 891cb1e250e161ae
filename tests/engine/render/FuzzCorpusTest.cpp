// Runs the fuzz entry points over their committed corpora, so every build exercises them.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"
#include "fuzz/png/PngFuzzEntry.h"
#include "fuzz/plist/PlistFuzzEntry.h"

namespace {

// Returns how many files reached the entry point. The entry's own result is ignored, so bad input
// shows up as a crash or abort rather than a failed check. Subfolders are not searched.
size_t runCorpus(const std::string& folder, int (*entry)(const uint8_t*, size_t)) {
    size_t runs = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        auto bytes = engine::readWholeFile(e.path().string());
        EXPECT_TRUE(bytes) << e.path();
        // An unreadable file fails the test but does not stop the remaining ones from running.
        if (!bytes) continue;
        SCOPED_TRACE(e.path().string());
        entry(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
        ++runs;
    }
    return runs;
}

TEST(FuzzCorpusTest, PngDecoderCorpus) {
    engine::setLogToStderr(false);
    // The minimum count keeps an empty corpus folder from passing unnoticed.
    EXPECT_GE(runCorpus(SPARKLE_FUZZ_DIR "/png/corpus", sparklefuzz::fuzzPng), 5u);
}

TEST(FuzzCorpusTest, PropertyListCorpus) {
    engine::setLogToStderr(false);
    EXPECT_GE(runCorpus(SPARKLE_FUZZ_DIR "/plist/corpus", sparklefuzz::fuzzPlist), 5u);
    engine::setLogToStderr(true);
}

}  // namespace
