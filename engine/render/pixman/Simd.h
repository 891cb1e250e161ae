#pragma once
// Which vector instruction sets the blitting, resampling and stretching loops are compiled
// with. SSE2 is part of every x86-64 processor and NEON of every aarch64 one, so neither needs
// a run-time check; AVX2 is compiled in on x86-64 and used only where the processor has it. A
// 32-bit ARM build compiled for NEON (-mfpu=neon) runs the same NEON loops.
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

// The loops assume little-endian pixel order.
#if defined(__ARM_NEON) && !defined(__ARM_BIG_ENDIAN) && !defined(SPARKLE_NO_SIMD)
#define SPARKLE_NEON 1
#include <arm_neon.h>

#if !defined(__aarch64__)
// The few AArch64 intrinsics the loops use, made of 32-bit NEON instructions with the same
// results: the high-half forms take the high half first, the across-vector minimum and
// maximum fold pairwise, and the 16-byte table lookup is two 8-byte lookups into the same
// table pair (an index of 16 or more gives 0 in both).
static inline uint16x8_t vmull_high_u8(uint8x16_t a, uint8x16_t b) {
    return vmull_u8(vget_high_u8(a), vget_high_u8(b));
}
static inline uint16x8_t vmovl_high_u8(uint8x16_t a) { return vmovl_u8(vget_high_u8(a)); }
static inline uint32_t vminvq_u32(uint32x4_t v) {
    const uint32x2_t m = vpmin_u32(vget_low_u32(v), vget_high_u32(v));
    return vget_lane_u32(vpmin_u32(m, m), 0);
}
static inline uint32_t vmaxvq_u32(uint32x4_t v) {
    const uint32x2_t m = vpmax_u32(vget_low_u32(v), vget_high_u32(v));
    return vget_lane_u32(vpmax_u32(m, m), 0);
}
static inline uint8x16_t vqtbl1q_u8(uint8x16_t table, uint8x16_t index) {
    const uint8x8x2_t pair = {{vget_low_u8(table), vget_high_u8(table)}};
    return vcombine_u8(vtbl2_u8(pair, vget_low_u8(index)), vtbl2_u8(pair, vget_high_u8(index)));
}
static inline uint16x8_t vmlal_high_u8(uint16x8_t acc, uint8x16_t a, uint8x16_t b) {
    return vmlal_u8(acc, vget_high_u8(a), vget_high_u8(b));
}
// A lookup into a 32-byte table (two registers) is two 8-byte lookups into its four halves.
static inline uint8x16_t vqtbl2q_u8(uint8x16x2_t table, uint8x16_t index) {
    const uint8x8x4_t quad = {
        {vget_low_u8(table.val[0]), vget_high_u8(table.val[0]), vget_low_u8(table.val[1]), vget_high_u8(table.val[1])}};
    return vcombine_u8(vtbl4_u8(quad, vget_low_u8(index)), vtbl4_u8(quad, vget_high_u8(index)));
}
static inline uint32x4_t vuzp1q_u32(uint32x4_t a, uint32x4_t b) { return vuzpq_u32(a, b).val[0]; }
static inline uint32x4_t vuzp2q_u32(uint32x4_t a, uint32x4_t b) { return vuzpq_u32(a, b).val[1]; }
#if !defined(__clang__) && __GNUC__ < 14
// Older GCC has no paired loads on 32-bit ARM (clang and later GCC do).
static inline uint8x8x2_t vld1_u8_x2(const uint8_t* p) { return uint8x8x2_t{{vld1_u8(p), vld1_u8(p + 8)}}; }
static inline uint8x16x2_t vld1q_u8_x2(const uint8_t* p) { return uint8x16x2_t{{vld1q_u8(p), vld1q_u8(p + 16)}}; }
#endif
#endif
#endif
