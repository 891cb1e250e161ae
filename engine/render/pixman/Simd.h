#pragma once
// Which vector instruction sets the blitting, resampling and stretching loops are compiled
// with. SSE2 is part of every x86-64 processor and NEON of every aarch64 one, so neither needs
// a run-time check; AVX2 is compiled in on x86-64 and used only where the processor has it.
//
// Build with -DSPARKLE_NO_SIMD to compile the portable loops alone, and -DSPARKLE_NO_AVX2
// to leave out the AVX2 loop.

#if defined(__SSE2__) && !defined(SPARKLE_NO_SIMD)
#define SPARKLE_SSE2 1
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(SPARKLE_NO_AVX2) && !defined(SPARKLE_NO_SIMD)
#define SPARKLE_AVX2 1
#include <immintrin.h>
#endif

// The loops use AArch64's across-vector and table instructions and little-endian pixel order.
#if defined(__ARM_NEON) && defined(__aarch64__) && !defined(__ARM_BIG_ENDIAN) && !defined(SPARKLE_NO_SIMD)
#define SPARKLE_NEON 1
#include <arm_neon.h>
#endif
