#pragma once
// The zip archive reader's fuzz entry, shared by the libFuzzer program and the corpus
// regression test.

#include <cstddef>
#include <cstdint>

namespace sparklefuzz {
// Opens `data` as an asset archive; a refusal must say why, and every entry of an archive
// that opens reads back whole at its listed size or says why not. Aborts on any inconsistency.
int fuzzZip(const uint8_t* data, size_t size);
}  // namespace sparklefuzz
