// Runs the incoming-envelope fuzz entry over every file of its committed corpus, so the
// inputs the fuzzer found interesting stay covered in the normal build.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(BridgeFuzzCorpus, EveryInputRunsCleanly) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SPARKLE_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        testing::internal::CaptureStderr();  // parse errors are reported there
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        testing::internal::GetCapturedStderr();
        ++count;
    }
    EXPECT_GE(count, 5u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LLVMFuzzerTestOneInput(nullptr, 0), 0);
    testing::internal::GetCapturedStderr();
}
