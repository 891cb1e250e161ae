// Runs a fuzz entry over every file of its committed corpus (SPARKLE_FUZZ_CORPUS): the
// cases the fuzzer found interesting stay covered in the normal build.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(FuzzCorpus, EveryInputRunsCleanly) {
    engine::setLogToStderr(false);
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SPARKLE_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++count;
    }
    EXPECT_GE(count, 3u);
    // The empty input too.
    EXPECT_EQ(LLVMFuzzerTestOneInput(nullptr, 0), 0);
}
