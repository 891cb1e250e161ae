#pragma once
// The property-list and frame-list reader's fuzz entry, shared by the libFuzzer program
// and the corpus regression test.

#include <cstddef>
#include <cstdint>

namespace sparklefuzz {
// Parses `data` as a property list, then loads it as a frame list against a small sheet
// ("sheet.png", 64 x 32) and checks that every loaded frame lies inside it.
int fuzzPlist(const uint8_t* data, size_t size);
}  // namespace sparklefuzz
