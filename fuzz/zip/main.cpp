/*
 * Hands each libFuzzer input to fuzzZip and returns its result.
 */
#include "fuzz/zip/ZipFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return sparklefuzz::fuzzZip(data, size); }
