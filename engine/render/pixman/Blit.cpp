#include "engine/render/pixman/Blit.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Build with -DSPARKLE_NO_SIMD to run the portable loops (what processors without SSE2
// use) on any machine.
#if defined(__SSE2__) && !defined(SPARKLE_NO_SIMD)
#define SPARKLE_SSE2 1
#include <emmintrin.h>
#endif
// Build with -DSPARKLE_NO_AVX2 to exercise the SSE2 path on a machine with AVX2.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(SPARKLE_NO_AVX2) && !defined(SPARKLE_NO_SIMD)
#include <immintrin.h>
#define SPARKLE_BLIT_AVX2 1
#endif

namespace engine::raster {

namespace {

inline unsigned div255(unsigned x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline uint16_t toFixed(float f) { return static_cast<uint16_t>(std::clamp(f, 0.0f, 1.0f) * 256.0f + 0.5f); }

struct Pixel {
    unsigned r, g, b, a;
};

inline Pixel load(const uint8_t* p, const Multiplier& m) {
    return {(p[0] * unsigned{m.r}) >> 8, (p[1] * unsigned{m.g}) >> 8, (p[2] * unsigned{m.b}) >> 8,
            (p[3] * unsigned{m.a}) >> 8};
}

// Factor value 0..255 for one channel.
inline unsigned factor(BlendFactor f, bool isSource, unsigned srcA, unsigned dstA) {
    switch (f) {
        case BlendFactor::Zero: return 0;
        case BlendFactor::One: return 255;
        case BlendFactor::SrcAlpha: return isSource ? 255 : srcA;  // premultiplied source
        case BlendFactor::OneMinusSrcAlpha: return 255 - srcA;
        case BlendFactor::DstAlpha: return dstA;
        case BlendFactor::OneMinusDstAlpha: return 255 - dstA;
    }
    return 0;
}

void blitGeneric(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, int w, int h, Multiplier m,
                 BlendFunc blend) {
    for (int y = 0; y < h; ++y) {
        uint8_t* d = dst + y * dstStride;
        const uint8_t* s = src + y * srcStride;
        for (int x = 0; x < w; ++x, d += 4, s += 4) {
            Pixel p = load(s, m);
            unsigned fs = factor(blend.src, true, p.a, d[3]);
            unsigned fd = factor(blend.dst, false, p.a, d[3]);
            unsigned in[4] = {p.r, p.g, p.b, p.a};
            for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(std::min(255u, div255(in[c] * fs) + div255(d[c] * fd)));
        }
    }
}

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

inline uint32_t scalePacked(uint32_t s, const Multiplier& m, bool uniform) {
    if (uniform) {
        const uint32_t rb = (((s & 0x00FF00FFu) * m.a) >> 8) & 0x00FF00FFu;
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
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return s + (rb | ag);
}

// Channel-wise d + s, saturating at 255.
inline uint32_t addPacked(uint32_t d, uint32_t s) {
    uint32_t rb = (d & 0x00FF00FFu) + (s & 0x00FF00FFu);
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) + ((s >> 8) & 0x00FF00FFu);
    rb = (rb | (((rb >> 8) & 0x00010001u) * 0xFF)) & 0x00FF00FFu;
    ag = (ag | (((ag >> 8) & 0x00010001u) * 0xFF)) & 0x00FF00FFu;
    return rb | (ag << 8);
}

#if defined(SPARKLE_SSE2)
inline __m128i div255x8(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

inline __m128i alphaOf(__m128i v16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v16, 0xFF), 0xFF);
}
#endif

#if defined(SPARKLE_BLIT_AVX2)
// Eight pixels at a time where the processor has AVX2 (chosen at run time). The 256-bit
// unpack and pack work within 128-bit halves, so pixel order comes back unchanged.
// Returns how many pixels of the row it handled.
template <bool Add>
__attribute__((target("avx2"))) int blitRowAvx2(uint8_t* d, const uint8_t* s, int w, const Multiplier& m,
                                                bool identity) {
    const __m256i zero = _mm256_setzero_si256();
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
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero)) == -1) continue;
        if (!Add && identity && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaMask)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), sv);
            continue;
        }
        __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        __m256i slo = _mm256_unpacklo_epi8(sv, zero), shi = _mm256_unpackhi_epi8(sv, zero);
        if (!identity) {
            slo = _mm256_srli_epi16(_mm256_mullo_epi16(slo, mv), 8);
            shi = _mm256_srli_epi16(_mm256_mullo_epi16(shi, mv), 8);
        }
        if constexpr (Add) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_adds_epu8(dv, _mm256_packus_epi16(slo, shi)));
        } else {
            __m256i dlo = _mm256_unpacklo_epi8(dv, zero), dhi = _mm256_unpackhi_epi8(dv, zero);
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
    return x;
}

const bool haveAvx2 = [] {
    __builtin_cpu_init();  // static initialisers may run before the compiler's own detection
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

template <bool Add>
void blitSimple(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, int w, int h, Multiplier m) {
    const bool identity = m.identity();
    const bool uniform = m.r == m.a && m.g == m.a && m.b == m.a;
#if defined(SPARKLE_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i mv = _mm_set_epi16(static_cast<short>(m.a), static_cast<short>(m.b), static_cast<short>(m.g),
                                     static_cast<short>(m.r), static_cast<short>(m.a), static_cast<short>(m.b),
                                     static_cast<short>(m.g), static_cast<short>(m.r));
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i ff = _mm_set1_epi16(0xFF);
#endif
    for (int y = 0; y < h; ++y) {
        uint8_t* d = dst + y * dstStride;
        const uint8_t* s = src + y * srcStride;
        int x = 0;
#if defined(SPARKLE_BLIT_AVX2)
        if (haveAvx2 && w >= 8) {
            x = blitRowAvx2<Add>(d, s, w, m, identity);
            d += x * 4;
            s += x * 4;
        }
#endif
#if defined(SPARKLE_SSE2)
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
                dlo = _mm_add_epi16(slo, div255x8(_mm_mullo_epi16(dlo, ialo)));
                dhi = _mm_add_epi16(shi, div255x8(_mm_mullo_epi16(dhi, iahi)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(dlo, dhi));
            }
        }
#endif
        for (; x < w; ++x, d += 4, s += 4) {
            if (s[3] == 0) continue;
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

}  // namespace

Multiplier multiplierFor(Color3B tint, const Color4F& color, float opacity) {
    Color4F c = color.clamped();
    float alpha = c.a * std::clamp(opacity, 0.0f, 1.0f);
    return {toFixed(tint.r / 255.0f * c.r * alpha), toFixed(tint.g / 255.0f * c.g * alpha),
            toFixed(tint.b / 255.0f * c.b * alpha), toFixed(alpha)};
}

void blit(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, int w, int h, Multiplier m,
          BlendFunc blend) {
    if (w <= 0 || h <= 0) return;
    const bool srcIsOne = blend.src == BlendFactor::One || blend.src == BlendFactor::SrcAlpha;
    if (srcIsOne && blend.dst == BlendFactor::OneMinusSrcAlpha) {
        blitSimple<false>(dst, dstStride, src, srcStride, w, h, m);
    } else if (srcIsOne && blend.dst == BlendFactor::One) {
        blitSimple<true>(dst, dstStride, src, srcStride, w, h, m);
    } else if (srcIsOne && blend.dst == BlendFactor::Zero && m.identity()) {
        for (int y = 0; y < h; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, static_cast<size_t>(w) * 4);
    } else {
        blitGeneric(dst, dstStride, src, srcStride, w, h, m, blend);
    }
}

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

}  // namespace engine::raster
