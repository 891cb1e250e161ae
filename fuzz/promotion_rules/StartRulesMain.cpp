/*
 * Hands libFuzzer inputs unchanged to the start-rule check.
 */
#include "fuzz/promotion_rules/RulesFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return sparklefuzz::fuzzStartRules(data, size); }
