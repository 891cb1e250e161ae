#pragma once
// The PNG decoder's fuzz entry, shared by the libFuzzer program and the corpus regression test.

#include <cstddef>
#include <cstdint>

namespace sparklefuzz {
// Decodes `data` as a PNG; a decoded image is encoded and decoded again and must come
// back with the same size. Aborts on any inconsistency.
int fuzzPng(const uint8_t* data, size_t size);
}  // namespace sparklefuzz
