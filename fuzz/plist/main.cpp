/*
 * Hands each libFuzzer input to fuzzPlist and returns its 0.
 */
#include "fuzz/plist/PlistFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return sparklefuzz::fuzzPlist(data, size); }
