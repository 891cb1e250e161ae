// Runs the rule parsers' fuzz entries over their committed corpora, so the inputs the fuzzer
// found interesting stay covered in the normal build.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/promotion_rules/RulesFuzzEntry.h"

namespace {

using Entry = int (*)(const uint8_t*, size_t);

size_t runCorpus(const std::string& folder, Entry entry) {
    size_t count = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (!file.is_regular_file()) continue;
        std::ifstream in(file.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(file.path().string());
        EXPECT_EQ(entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++count;
    }
    EXPECT_EQ(entry(nullptr, 0), 0) << "the empty input";
    return count;
}

TEST(PromotionRulesFuzzCorpus, EveryInputRunsCleanly) {
    EXPECT_GE(runCorpus(SPARKLE_RULES_CORPUS "/start", sparklefuzz::fuzzStartRules), 3u);
    EXPECT_GE(runCorpus(SPARKLE_RULES_CORPUS "/exit", sparklefuzz::fuzzExitRules), 3u);
}

}  // namespace
