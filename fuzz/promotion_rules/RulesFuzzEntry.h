#pragma once
// Fuzz entries of the two promotion rule parsers, shared by the libFuzzer programs and the
// corpus regression test.

#include <cstddef>
#include <cstdint>

namespace sparklefuzz {
// Parses `data` as start rules and checks what a parse promises (fields rejoin to the text,
// switches, numbers, names).
int fuzzStartRules(const uint8_t* data, size_t size);
// Parses `data` as exit rules and checks what a parse promises (pieces rejoin to the text,
// no "," in a name or the URL).
int fuzzExitRules(const uint8_t* data, size_t size);
}  // namespace sparklefuzz
