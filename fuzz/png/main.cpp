/*
 * Hands each libFuzzer input to fuzzPng and returns its 0.
 */
#include "fuzz/png/PngFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return sparklefuzz::fuzzPng(data, size); }
