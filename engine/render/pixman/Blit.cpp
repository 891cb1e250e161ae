/*
 * Combines rows of premultiplied RGBA8 pixels with a destination in integer arithmetic. A blit
 * scales the source by an 8.8 fixed-point multiplier, then takes a fast route for source-over,
 * additive or plain copying, or a per-pixel route that handles the remaining factor pairs. The
 * fast routes and the solid fill read one process-wide kernel choice at the start of a call, let
 * the widest vector loop take as much of a row as it can, and hand the leftover pixels to narrower
 * loops. While colour stays at or below alpha after scaling, the kernels round alike and give the
 * same bytes, so the choice affects speed and not the picture.
 */
#include "engine/render/pixman/Blit.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "engine/render/pixman/Simd.h"

namespace engine::raster {

namespace {

// Divides by 255 to the nearest integer without a division, for products of two bytes (0 to
// 65025). For 200 * 128 = 25600: adding 128 gives 25728, its high byte is 100, and (25728 + 100)
// >> 8 = 100, where 25600 / 255 is 100.39.
inline unsigned div255(unsigned x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// One is stored as 256, not 255, so that multiplying and shifting right by 8 returns a byte
// unchanged. 0.5 becomes 128, and values outside 0..1 are clamped first, which keeps a byte times
// the result within 16 bits.
inline uint16_t toFixed(float f) { return static_cast<uint16_t>(std::clamp(f, 0.0f, 1.0f) * 256.0f + 0.5f); }

// Channels are held wider than a byte so that products and sums can be formed before anything is
// clamped.
struct Pixel {
    unsigned r, g, b, a;
};

// Scales one source pixel, truncating rather than rounding: 255 * 128 >> 8 is 127. The vector and
// packed loops truncate in the same way, which keeps their bytes equal to these.
inline Pixel load(const uint8_t* p, const Multiplier& m) {
    return {(p[0] * unsigned{m.r}) >> 8, (p[1] * unsigned{m.g}) >> 8, (p[2] * unsigned{m.b}) >> 8,
            (p[3] * unsigned{m.a}) >> 8};
}

// Factor value 0..255 for one channel.
inline unsigned factor(BlendFactor f, bool isSource, unsigned srcA, unsigned dstA) {
    switch (f) {
        case BlendFactor::Zero: return 0;
        case BlendFactor::One: return 255;
        // The colour already contains its alpha, so multiplying by it again would darken the
        // source; the destination still needs the real alpha.
        case BlendFactor::SrcAlpha: return isSource ? 255 : srcA;  // premultiplied source
        case BlendFactor::OneMinusSrcAlpha: return 255 - srcA;
        case BlendFactor::DstAlpha: return dstA;
        case BlendFactor::OneMinusDstAlpha: return 255 - dstA;
    }
    // Reached only by a value outside the enumerators, which then contributes nothing.
    return 0;
}

// Handles any factor pair, one pixel at a time. Unlike the fast loops it does not skip transparent
// source pixels, because with some pairs they do change the destination: a Zero destination
// factor, for instance, clears it.
void blitGeneric(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, int w, int h, Multiplier m,
                 BlendFunc blend) {
    for (int y = 0; y < h; ++y) {
        uint8_t* d = dst + y * dstStride;
        const uint8_t* s = src + y * srcStride;
        for (int x = 0; x < w; ++x, d += 4, s += 4) {
            Pixel p = load(s, m);
            // Both factors are taken before the channel loop, since that loop overwrites d[3], the
            // destination alpha they may depend on.
            unsigned fs = factor(blend.src, true, p.a, d[3]);
            unsigned fd = factor(blend.dst, false, p.a, d[3]);
            unsigned in[4] = {p.r, p.g, p.b, p.a};
            // The two products are rounded separately, so the sum can pass 255 and has to be
            // clamped before it is narrowed to a byte.
            for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(std::min(255u, div255(in[c] * fs) + div255(d[c] * fd)));
        }
    }
}

// Source-over for one pixel, used where the packed form does not fit the byte order. With source
// channel and alpha 128 over 200, the destination keeps div255(200 * 127) = 100 and the result is
// 228.
inline void overPixel(uint8_t* d, const uint8_t* s, const Multiplier& m) {
    Pixel p = load(s, m);
    unsigned ia = 255 - p.a;
    d[0] = static_cast<uint8_t>(std::min(255u, p.r + div255(d[0] * ia)));
    d[1] = static_cast<uint8_t>(std::min(255u, p.g + div255(d[1] * ia)));
    d[2] = static_cast<uint8_t>(std::min(255u, p.b + div255(d[2] * ia)));
    d[3] = static_cast<uint8_t>(std::min(255u, p.a + div255(d[3] * ia)));
}

inline void addPixel(uint8_t* d, const uint8_t* s, const Multiplier& m) {
    Pixel p = load(s, m);
    d[0] = static_cast<uint8_t>(std::min(255u, d[0] + p.r));
    d[1] = static_cast<uint8_t>(std::min(255u, d[1] + p.g));
    d[2] = static_cast<uint8_t>(std::min(255u, d[2] + p.b));
    d[3] = static_cast<uint8_t>(std::min(255u, d[3] + p.a));
}

// Packed forms for the portable loop: two channels per 32-bit multiply (little-endian
// pixels, alpha in the top byte). Premultiplied input keeps every lane below 256.
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Scales all four channels of a packed pixel. When the four multipliers are equal, two
// multiplications do the work of four.
inline uint32_t scalePacked(uint32_t s, const Multiplier& m, bool uniform) {
    if (uniform) {
        // Red and blue sit in separate 16-bit lanes. A lane reaches at most 255 * 256 = 65280, so
        // nothing carries into its neighbour.
        const uint32_t rb = (((s & 0x00FF00FFu) * m.a) >> 8) & 0x00FF00FFu;
        // Green and alpha were moved down by 8 for the multiplication, so the high byte of each
        // product already lies where the channel belongs and needs no shift back.
        const uint32_t ag = (((s >> 8) & 0x00FF00FFu) * m.a) & 0xFF00FF00u;
        return rb | ag;
    }
    return ((s & 0xFF) * m.r >> 8) | ((((s >> 8) & 0xFF) * m.g >> 8) << 8) | ((((s >> 16) & 0xFF) * m.b >> 8) << 16) |
           ((((s >> 24) & 0xFF) * m.a >> 8) << 24);
}

// d * (255 - alpha of s) / 255 + s, rounded like div255.
inline uint32_t overPacked(uint32_t d, uint32_t s) {
    const uint32_t ia = 255 - (s >> 24);
    uint32_t rb = (d & 0x00FF00FFu) * ia + 0x00800080u;
    // Does div255 on both lanes at once. The largest lane value is 255 * 255 + 128 + 254 = 65407,
    // still below 65536, so the lanes stay apart.
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    // A plain 32-bit addition is enough because the kept destination is at most 255 - alpha and a
    // premultiplied channel is at most alpha. A channel above its alpha would carry into the next
    // one.
    return s + (rb | ag);
}

// Channel-wise d + s, saturating at 255.
inline uint32_t addPacked(uint32_t d, uint32_t s) {
    uint32_t rb = (d & 0x00FF00FFu) + (s & 0x00FF00FFu);
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) + ((s >> 8) & 0x00FF00FFu);
    // Bit 8 of a lane is set when its sum passed 255; times 0xFF it becomes a full byte that is
    // ORed over the sum. 200 + 100 = 300 is 0x12C, so the low byte 0x2C turns into 0xFF.
    rb = (rb | (((rb >> 8) & 0x00010001u) * 0xFF)) & 0x00FF00FFu;
    ag = (ag | (((ag >> 8) & 0x00010001u) * 0xFF)) & 0x00FF00FFu;
    return rb | (ag << 8);
}

#if defined(SPARKLE_SSE2)
// The div255 rounding on eight unsigned 16-bit lanes. Products of two bytes plus the rounding
// terms stay below 65536, and the shifts are logical, so values above 32767 are not taken as
// negative.
inline __m128i div255x8(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Copies lane 3 of each group of four lanes over the whole group. With pixels widened to 16 bits
// in r, g, b, a order, that is each pixel's own alpha.
inline __m128i alphaOf(__m128i v16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v16, 0xFF), 0xFF);
}
#endif

#if defined(SPARKLE_AVX2)
// Eight pixels at a time where the processor has AVX2. The 256-bit
// unpack and pack work within 128-bit halves, so pixel order comes back unchanged.
// Returns how many pixels of the row it handled.
template <bool Add>
__attribute__((target("avx2"))) int blitRowAvx2(uint8_t* d, const uint8_t* s, int w, const Multiplier& m,
                                                bool identity) {
    const __m256i zero = _mm256_setzero_si256();
    // The intrinsic takes the highest lane first, hence alpha before blue, green and red; in
    // memory order the lanes are r, g, b, a, matching the unpacked pixels.
    const __m256i mv = _mm256_set_epi16(
        static_cast<short>(m.a), static_cast<short>(m.b), static_cast<short>(m.g), static_cast<short>(m.r),
        static_cast<short>(m.a), static_cast<short>(m.b), static_cast<short>(m.g), static_cast<short>(m.r),
        static_cast<short>(m.a), static_cast<short>(m.b), static_cast<short>(m.g), static_cast<short>(m.r),
        static_cast<short>(m.a), static_cast<short>(m.b), static_cast<short>(m.g), static_cast<short>(m.r));
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i ff = _mm256_set1_epi16(0xFF);
    const __m256i half = _mm256_set1_epi16(128);
    int x = 0;
    for (; x + 8 <= w; x += 8, d += 32, s += 32) {
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        __m256i alpha = _mm256_and_si256(sv, alphaMask);
        // Eight pixels with zero alpha leave the destination as it is, so it is not even read. The
        // loop header still advances both pointers on continue.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero)) == -1) continue;
        // Opaque pixels replace the destination under source-over, but only an identity multiplier
        // lets them be stored as they are; additive blending always needs the destination.
        if (!Add && identity && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaMask)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), sv);
            continue;
        }
        __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        __m256i slo = _mm256_unpacklo_epi8(sv, zero), shi = _mm256_unpackhi_epi8(sv, zero);
        if (!identity) {
            // The low half of the product holds it whole, at most 65280, and the logical shift
            // then divides by 256.
            slo = _mm256_srli_epi16(_mm256_mullo_epi16(slo, mv), 8);
            shi = _mm256_srli_epi16(_mm256_mullo_epi16(shi, mv), 8);
        }
        if constexpr (Add) {
            // The saturating byte addition stops each channel at 255, as the clamp in the scalar
            // form does.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_adds_epu8(dv, _mm256_packus_epi16(slo, shi)));
        } else {
            __m256i dlo = _mm256_unpacklo_epi8(dv, zero), dhi = _mm256_unpackhi_epi8(dv, zero);
            // Spreads each pixel's scaled alpha over its four lanes and subtracts it from 255, so
            // the multiplier's opacity also decides how much destination remains.
            __m256i ialo = _mm256_sub_epi16(ff, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xFF), 0xFF));
            __m256i iahi = _mm256_sub_epi16(ff, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xFF), 0xFF));
            __m256i tlo = _mm256_add_epi16(_mm256_mullo_epi16(dlo, ialo), half);
            __m256i thi = _mm256_add_epi16(_mm256_mullo_epi16(dhi, iahi), half);
            tlo = _mm256_srli_epi16(_mm256_add_epi16(tlo, _mm256_srli_epi16(tlo, 8)), 8);
            thi = _mm256_srli_epi16(_mm256_add_epi16(thi, _mm256_srli_epi16(thi, 8)), 8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                                _mm256_packus_epi16(_mm256_add_epi16(slo, tlo), _mm256_add_epi16(shi, thi)));
        }
    }
    // A multiple of 8; the caller continues from this pixel with the SSE2 loop.
    return x;
}

// Asks the processor at run time. The AVX2 functions are compiled for that instruction set
// whatever the rest of the build targets, so they may run only where this returns true.
bool processorHasAvx2() {
    __builtin_cpu_init();  // static initialisers may run before the compiler's own detection
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

#if defined(SPARKLE_SSE2)
// Four pixels at a time; returns how many pixels of the row it handled.
template <bool Add>
int blitRowSse2(uint8_t* d, const uint8_t* s, int w, const Multiplier& m, bool identity) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i mv = _mm_set_epi16(static_cast<short>(m.a), static_cast<short>(m.b), static_cast<short>(m.g),
                                     static_cast<short>(m.r), static_cast<short>(m.a), static_cast<short>(m.b),
                                     static_cast<short>(m.g), static_cast<short>(m.r));
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i ff = _mm_set1_epi16(0xFF);
    int x = 0;
    for (; x + 4 <= w; x += 4, d += 16, s += 16) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        // Four fully transparent source pixels change nothing.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, alphaMask), zero)) == 0xFFFF) continue;
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        __m128i slo = _mm_unpacklo_epi8(sv, zero), shi = _mm_unpackhi_epi8(sv, zero);
        if (!identity) {
            slo = _mm_srli_epi16(_mm_mullo_epi16(slo, mv), 8);
            shi = _mm_srli_epi16(_mm_mullo_epi16(shi, mv), 8);
        }
        if constexpr (Add) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_adds_epu8(dv, _mm_packus_epi16(slo, shi)));
        } else {
            if (identity && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, alphaMask), alphaMask)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), sv);  // four opaque pixels
                continue;
            }
            __m128i dlo = _mm_unpacklo_epi8(dv, zero), dhi = _mm_unpackhi_epi8(dv, zero);
            __m128i ialo = _mm_sub_epi16(ff, alphaOf(slo)), iahi = _mm_sub_epi16(ff, alphaOf(shi));
            // The sum is formed in 16-bit lanes and the pack below clamps it to a byte.
            dlo = _mm_add_epi16(slo, div255x8(_mm_mullo_epi16(dlo, ialo)));
            dhi = _mm_add_epi16(shi, div255x8(_mm_mullo_epi16(dhi, iahi)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(dlo, dhi));
        }
    }
    return x;
}
#endif

#if defined(SPARKLE_NEON)
// Four pixels at a time, with the same arithmetic (and so the same bytes) as the SSE2 loop.
// Returns how many pixels of the row it handled.
template <bool Add>
int blitRowNeon(uint8_t* d, const uint8_t* s, int w, const Multiplier& m, bool identity) {
    const uint16_t lanes[8] = {m.r, m.g, m.b, m.a, m.r, m.g, m.b, m.a};
    const uint16x8_t mv = vld1q_u16(lanes);
    // Byte k of the result takes byte alphaIndex[k] of the source: each pixel's alpha in all
    // four of its bytes.
    static constexpr uint8_t alphaIndex[16] = {3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15};
    const uint8x16_t spread = vld1q_u8(alphaIndex);
    int x = 0;
    for (; x + 4 <= w; x += 4, d += 16, s += 16) {
        const uint8x16_t sv = vld1q_u8(s);
        // Shifting each pixel down by 24 leaves just its alpha, so one maximum and one minimum
        // across the vector answer whether all four are transparent or all opaque.
        const uint32x4_t alpha = vshrq_n_u32(vreinterpretq_u32_u8(sv), 24);
        if (vmaxvq_u32(alpha) == 0) continue;  // four fully transparent pixels change nothing
        if (!Add && identity && vminvq_u32(alpha) == 255) {
            vst1q_u8(d, sv);  // four opaque pixels
            continue;
        }
        uint8x16_t src = sv;
        if (!identity) {
            // c * m / 256 on 16-bit lanes (at most 255 * 256), narrowed back to bytes.
            const uint8x8_t lo = vshrn_n_u16(vmulq_u16(vmovl_u8(vget_low_u8(sv)), mv), 8);
            const uint8x8_t hi = vshrn_n_u16(vmulq_u16(vmovl_high_u8(sv), mv), 8);
            src = vcombine_u8(lo, hi);
        }
        const uint8x16_t dv = vld1q_u8(d);
        if constexpr (Add) {
            vst1q_u8(d, vqaddq_u8(dv, src));
        } else {
            // d * (255 - alpha) / 255, rounded as div255: with t = d * ia, raddhn gives
            // (t + ((t + 128) >> 8) + 128) >> 8.
            const uint8x16_t ia = vmvnq_u8(vqtbl1q_u8(src, spread));
            const uint16x8_t tlo = vmull_u8(vget_low_u8(dv), vget_low_u8(ia));
            const uint16x8_t thi = vmull_high_u8(dv, ia);
            const uint8x16_t kept = vcombine_u8(vraddhn_u16(tlo, vrshrq_n_u16(tlo, 8)),
                                                vraddhn_u16(thi, vrshrq_n_u16(thi, 8)));
            // The addition saturates, matching the clamping pack of the SSE2 loop.
            vst1q_u8(d, vqaddq_u8(src, kept));
        }
    }
    return x;
}
#endif

// Picks the widest kernel that was built in and that this processor can run. AVX2 needs the
// run-time check; the others depend on the build alone.
KernelPath bestKernelPath() {
#if defined(SPARKLE_NEON)
    return KernelPath::Neon;
#else
#if defined(SPARKLE_AVX2)
    if (processorHasAvx2()) return KernelPath::Avx2;
#endif
#if defined(SPARKLE_SSE2)
    return KernelPath::Sse2;
#else
    return KernelPath::Portable;
#endif
#endif
}

std::atomic<KernelPath>& currentPath() {
    // A function-local static is set up on first use, so a blit made from another static
    // initialiser still finds a valid path.
    static std::atomic<KernelPath> path{bestKernelPath()};
    return path;
}

// Source-over, or additive with Add, for a whole rectangle. The vector loops run first and the
// scalar loop finishes: on the AVX2 path a row of 15 pixels is split into 8, then 4, then 3. On
// the portable path the scalar loop takes the full row.
template <bool Add>
void blitSimple(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, int w, int h, Multiplier m) {
    const bool identity = m.identity();
    const bool uniform = m.r == m.a && m.g == m.a && m.b == m.a;
    // Read once, so a change of path by another thread cannot switch kernels in the middle of a
    // rectangle.
    [[maybe_unused]] const KernelPath path = kernelPath();
    for (int y = 0; y < h; ++y) {
        uint8_t* d = dst + y * dstStride;
        const uint8_t* s = src + y * srcStride;
        int x = 0;
#if defined(SPARKLE_AVX2)
        if (path == KernelPath::Avx2 && w >= 8) x = blitRowAvx2<Add>(d, s, w, m, identity);
#endif
#if defined(SPARKLE_SSE2)
        // Adds to the count from the AVX2 loop and starts at the pixel where that loop stopped; on
        // the SSE2 path x is still 0.
        if (path == KernelPath::Sse2 || path == KernelPath::Avx2)
            x += blitRowSse2<Add>(d + x * 4, s + x * 4, w - x, m, identity);
#endif
#if defined(SPARKLE_NEON)
        if (path == KernelPath::Neon) x = blitRowNeon<Add>(d, s, w, m, identity);
#endif
        d += x * 4;
        s += x * 4;
        for (; x < w; ++x, d += 4, s += 4) {
            if (s[3] == 0) continue;
            // The packed helpers expect alpha in the top byte, which holds only for little-endian
            // loads; other machines take the byte-wise functions.
            if constexpr (std::endian::native == std::endian::little) {
                uint32_t sp = load32(s);
                if (!identity) sp = scalePacked(sp, m, uniform);
                if constexpr (Add)
                    store32(d, addPacked(load32(d), sp));
                else
                    store32(d, (sp >> 24) == 255 ? sp : overPacked(load32(d), sp));
            } else if constexpr (Add) {
                addPixel(d, s, m);
            } else {
                overPixel(d, s, m);
            }
        }
    }
}

// One premultiplied pixel over a row: d = s + d * (255 - alpha of s) / 255, rounded as
// div255. Every byte is scaled alike, so the packed form suits either byte order.
inline void overSolidTail(uint8_t* d, int n, const uint8_t* s) {
    const uint32_t ia = 255u - s[3];
    const uint32_t pixel = load32(s);
    // Two pixels at a time in 64-bit lanes.
    const uint64_t low = 0x00FF00FF00FF00FFull, round = 0x0080008000800080ull;
    // The same pixel in both halves, so one addition covers two destination pixels whatever the
    // byte order.
    const uint64_t pixels = (uint64_t{pixel} << 32) | pixel;
    int x = 0;
    for (; x + 2 <= n; x += 2, d += 8) {
        uint64_t v;
        std::memcpy(&v, d, 8);
        uint64_t rb = (v & low) * ia + round;
        rb = ((rb + ((rb >> 8) & low)) >> 8) & low;
        uint64_t ag = ((v >> 8) & low) * ia + round;
        // The complement of the mask selects the bytes between the red and blue ones, where the
        // high bytes of these products already lie.
        ag = (ag + ((ag >> 8) & low)) & ~low;
        // Adds without clamping, so the solid pixel must be premultiplied. Colour and alpha 128
        // over 255 gives 127 + 128 = 255, exactly the limit.
        v = (rb | ag) + pixels;
        std::memcpy(d, &v, 8);
    }
    for (; x < n; ++x, d += 4) {
        const uint32_t v = load32(d);
        uint32_t rb = (v & 0x00FF00FFu) * ia + 0x00800080u;
        rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        uint32_t ag = ((v >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
        ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
        store32(d, pixel + (rb | ag));
    }
}

#if defined(SPARKLE_AVX2)
__attribute__((target("avx2"))) int overSolidAvx2(uint8_t* d, int w, const uint8_t* s) {
    uint32_t pixel;
    std::memcpy(&pixel, s, 4);
    const __m256i sv = _mm256_set1_epi32(static_cast<int>(pixel)), zero = _mm256_setzero_si256();
    // The pixel is constant, so its inverse alpha is worked out once for the row instead of being
    // spread from each source pixel.
    const __m256i ia = _mm256_set1_epi16(static_cast<short>(255 - s[3])), half = _mm256_set1_epi16(128);
    int x = 0;
    for (; x + 8 <= w; x += 8, d += 32) {
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), ia), half);
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), ia), half);
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
        const __m256i k = _mm256_packus_epi16(lo, hi);
        // A wrapping addition suffices for a premultiplied pixel, since the kept part is at most
        // 255 - alpha.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_add_epi8(k, sv));
    }
    return x;
}
#endif

#if defined(SPARKLE_SSE2)
int overSolidSse2(uint8_t* d, int w, const uint8_t* s) {
    uint32_t pixel;
    std::memcpy(&pixel, s, 4);
    const __m128i sv = _mm_set1_epi32(static_cast<int>(pixel)), zero = _mm_setzero_si128();
    const __m128i ia = _mm_set1_epi16(static_cast<short>(255 - s[3]));
    int x = 0;
    for (; x + 4 <= w; x += 4, d += 16) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i lo = div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), ia));
        const __m128i hi = div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), ia));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_add_epi8(_mm_packus_epi16(lo, hi), sv));
    }
    return x;
}
#endif

#if defined(SPARKLE_NEON)
int overSolidNeon(uint8_t* d, int w, const uint8_t* s) {
    uint32_t pixel;
    std::memcpy(&pixel, s, 4);
    const uint8x16_t sv = vreinterpretq_u8_u32(vdupq_n_u32(pixel));
    const uint8x16_t ia = vdupq_n_u8(static_cast<uint8_t>(255 - s[3]));
    int x = 0;
    for (; x + 4 <= w; x += 4, d += 16) {
        // div255 of t = d * ia as (t + ((t + 128) >> 8) + 128) >> 8, as in the blit.
        const uint8x16_t dv = vld1q_u8(d);
        const uint16x8_t tlo = vmull_u8(vget_low_u8(dv), vget_low_u8(ia));
        const uint16x8_t thi = vmull_high_u8(dv, ia);
        const uint8x16_t kept =
            vcombine_u8(vraddhn_u16(tlo, vrshrq_n_u16(tlo, 8)), vraddhn_u16(thi, vrshrq_n_u16(thi, 8)));
        vst1q_u8(d, vaddq_u8(kept, sv));
    }
    return x;
}
#endif

}  // namespace

// Lays one premultiplied pixel over a rectangle. An opaque pixel replaces what is there, as the
// inverse alpha is 0, and an all-zero pixel leaves it unchanged, as d * 255 / 255 is d again.
// Empty or negative sizes draw nothing.
void overSolid(uint8_t* pixels, size_t stride, int w, int h, const uint8_t pixel[4]) {
    if (w <= 0 || h <= 0) return;
    [[maybe_unused]] const KernelPath path = kernelPath();
    for (int y = 0; y < h; ++y) {
        uint8_t* d = pixels + y * stride;
        int x = 0;
#if defined(SPARKLE_AVX2)
        if (path == KernelPath::Avx2) x = overSolidAvx2(d, w, pixel);
#endif
#if defined(SPARKLE_SSE2)
        if (path == KernelPath::Sse2 || path == KernelPath::Avx2) x += overSolidSse2(d + x * 4, w - x, pixel);
#endif
#if defined(SPARKLE_NEON)
        if (path == KernelPath::Neon) x = overSolidNeon(d, w, pixel);
#endif
        // Runs for every row: it takes the few pixels the vector loops left, all of them on the
        // portable path, or none when x has reached w.
        overSolidTail(d + x * 4, w - x, pixel);
    }
}

// Alpha goes into the colour multipliers too, because fading a premultiplied pixel must lower its
// colour along with its alpha. White tint and colour with alpha 0.5 and opacity 0.5 give 64 in all
// four channels, the uniform case that the packed loop handles faster.
Multiplier multiplierFor(Color3B tint, const Color4F& color, float opacity) {
    Color4F c = color.clamped();
    float alpha = c.a * std::clamp(opacity, 0.0f, 1.0f);
    return {toFixed(tint.r / 255.0f * c.r * alpha), toFixed(tint.g / 255.0f * c.g * alpha),
            toFixed(tint.b / 255.0f * c.b * alpha), toFixed(alpha)};
}

void blit(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, int w, int h, Multiplier m,
          BlendFunc blend) {
    if (w <= 0 || h <= 0) return;
    // SrcAlpha counts as One here because the source is premultiplied, the same rule that factor()
    // applies.
    const bool srcIsOne = blend.src == BlendFactor::One || blend.src == BlendFactor::SrcAlpha;
    if (srcIsOne && blend.dst == BlendFactor::OneMinusSrcAlpha) {
        blitSimple<false>(dst, dstStride, src, srcStride, w, h, m);
    } else if (srcIsOne && blend.dst == BlendFactor::One) {
        blitSimple<true>(dst, dstStride, src, srcStride, w, h, m);
    } else if (srcIsOne && blend.dst == BlendFactor::Zero && m.identity()) {
        // A plain replacement with nothing to scale is a row copy. Unlike the source-over loop it
        // also writes transparent pixels. Source and destination rows must not overlap, as memcpy
        // requires.
        for (int y = 0; y < h; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, static_cast<size_t>(w) * 4);
    } else {
        blitGeneric(dst, dstStride, src, srcStride, w, h, m, blend);
    }
}

// Scales a rectangle in place, truncating as load() does. Multipliers of at most 256 keep the
// results within a byte.
void multiply(uint8_t* pixels, size_t stride, int w, int h, Multiplier m) {
    if (m.identity()) return;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = pixels + y * stride;
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = static_cast<uint8_t>((p[0] * m.r) >> 8);
            p[1] = static_cast<uint8_t>((p[1] * m.g) >> 8);
            p[2] = static_cast<uint8_t>((p[2] * m.b) >> 8);
            p[3] = static_cast<uint8_t>((p[3] * m.a) >> 8);
        }
    }
}

std::vector<KernelPath> availableKernelPaths() {
    // The portable loop needs no special instructions, so the list is never empty.
    std::vector<KernelPath> paths{KernelPath::Portable};
#if defined(SPARKLE_SSE2)
    paths.push_back(KernelPath::Sse2);
#endif
#if defined(SPARKLE_AVX2)
    if (processorHasAvx2()) paths.push_back(KernelPath::Avx2);
#endif
#if defined(SPARKLE_NEON)
    paths.push_back(KernelPath::Neon);
#endif
    return paths;
}

// Relaxed ordering is enough: the path is a single value and no other data is published through
// it.
KernelPath kernelPath() { return currentPath().load(std::memory_order_relaxed); }

// Refuses a path that this build or processor lacks and leaves the current one in place. This
// check, with the one in bestKernelPath, is what keeps AVX2 code from being chosen on a processor
// without it. Calls already running finish on the path they read.
bool setKernelPath(KernelPath path) {
    const std::vector<KernelPath> paths = availableKernelPaths();
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) return false;
    currentPath().store(path, std::memory_order_relaxed);
    return true;
}

// The names are string literals, so the caller frees nothing, and a value outside the enumerators
// reads as the portable path.
const char* kernelPathName(KernelPath path) {
    switch (path) {
        case KernelPath::Portable: return "portable";
        case KernelPath::Sse2: return "sse2";
        case KernelPath::Avx2: return "avx2";
        case KernelPath::Neon: return "neon";
    }
    return "portable";
}

}  // namespace engine::raster
