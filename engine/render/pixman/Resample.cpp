#include "engine/render/pixman/Resample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/render/pixman/Simd.h"

namespace engine::raster {

namespace {

// Interpolates two packed pixels with weight f (0..256) on b; the 16-bit lanes cannot overflow.
inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t f) {
    const uint32_t g = 256 - f;
    const uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
    return rb | ag;
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Asks for the cache line `ahead` bytes from `p`. A rotated walk defeats the hardware
// prefetcher, so the vector loops fetch what the row after next will read at this place; that
// address may lie outside the texture (prefetching never faults), so it is formed as an
// integer.
inline void prefetch(const uint8_t* p, ptrdiff_t ahead) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(ahead)));
}

// The continuous range of x (pixel-centre coordinate) where lo < a * x + k < hi.
struct Range {
    double lo, hi;
};

// `inverse` is 1 / a, worked out once per item: this runs four times per row.
Range solve(double a, double inverse, double k, double lo, double hi) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (!(hi > lo)) return {inf, -inf};
    if (std::fabs(a) < 1e-12) return (k > lo && k < hi) ? Range{-inf, inf} : Range{inf, -inf};
    double t1 = (lo - k) * inverse, t2 = (hi - k) * inverse;
    return {std::min(t1, t2), std::max(t1, t2)};
}

// floor and ceil of a value already held within int range, without a library call.
inline int floorInt(double v) {
    const int i = static_cast<int>(v);
    return i > v ? i - 1 : i;
}
inline int ceilInt(double v) {
    const int i = static_cast<int>(v);
    return i < v ? i + 1 : i;
}

// First and last pixel index whose centre (x + 0.5) lies within the range, clipped.
void pixelsIn(Range r, int x0, int x1, int& first, int& last) {
    // Held just outside [x0, x1] first, which also keeps infinities out of the conversion.
    const double lo = std::clamp(r.lo - 0.5, x0 - 1.0, x1 + 1.0), hi = std::clamp(r.hi - 0.5, x0 - 1.0, x1 + 1.0);
    first = std::clamp(ceilInt(lo), x0, x1);
    last = std::clamp(floorInt(hi), x0 - 1, x1 - 1);
}

// std::lround for values well within 64-bit range, without a library call.
inline int64_t roundToInt(double v) { return static_cast<int64_t>(v + (v < 0 ? -0.5 : 0.5)); }

// Geometry of one resampled item, for the pixels along its outline, in 16.16 fixed point.
struct Edge {
    int64_t width, height;  // source size in texels
    int64_t perTexelU;      // destination pixels per texel that u moves across a u edge
    int64_t perTexelV;
};

// How much of a destination pixel lies inside the outline along one axis, 0..65536: half of
// it at the outline itself, growing by one whole pixel across it.
inline int64_t coverageAlong(int64_t t, int64_t size, int64_t perTexel) {
    // Texels to the nearer edge (16.16), held where the product below cannot overflow.
    const int64_t inside = std::clamp<int64_t>(std::min(t, size - t), -(int64_t{1} << 30), int64_t{1} << 30);
    return std::clamp<int64_t>(32768 + ((inside * perTexel) >> 16), 0, 65536);
}

// Sample near the outline: taps clamp to the nearest texel (so a picture blown up keeps
// its colour up to its edge), and the result is weighted by how much of the destination
// pixel lies inside the outline, which smooths the edge over one destination pixel.
inline uint32_t sampleEdge(const SourceView& s, const Edge& e, int32_t uf, int32_t vf) {
    // The sample point is the taps' position plus half a texel.
    const int64_t cu = coverageAlong(int64_t{uf} + 32768, e.width, e.perTexelU);
    const int64_t cv = coverageAlong(int64_t{vf} + 32768, e.height, e.perTexelV);
    const uint32_t coverage = static_cast<uint32_t>((cu * cv + (int64_t{1} << 23)) >> 24);
    if (coverage == 0) return 0;
    const int i = uf >> 16, j = vf >> 16;
    const uint32_t fu = (static_cast<uint32_t>(uf) >> 8) & 0xFF, fv = (static_cast<uint32_t>(vf) >> 8) & 0xFF;
    auto tap = [&s](int x, int y) -> uint32_t {
        x = std::clamp(x, 0, s.width - 1);
        y = std::clamp(y, 0, s.height - 1);
        return load32(s.pixels + static_cast<size_t>(y) * s.stride + static_cast<size_t>(x) * 4);
    };
    const uint32_t sample = lerp(lerp(tap(i, j), tap(i + 1, j), fu), lerp(tap(i, j + 1), tap(i + 1, j + 1), fu), fv);
    return coverage >= 256 ? sample : lerp(0, sample, coverage);
}

// The taps of the first pixel of a span (16.16, shifted by half a texel) and their step per pixel.
struct Walk {
    int32_t uf, vf, du, dv;
};

// Inner pixels, whose four taps are all on the source, sampled without checks: the two taps
// of each column are blended first (vertical weight), then the two columns (horizontal
// weight), on 16-bit lanes that cannot overflow. Every path computes exactly this.
__attribute__((always_inline)) inline void innerPortable(uint32_t* out, int n, Walk w, const SourceView& src) {
    for (int k = 0; k < n; ++k, w.uf += w.du, w.vf += w.dv) {
        const int i = w.uf >> 16, j = w.vf >> 16;
        const uint32_t fu = (static_cast<uint32_t>(w.uf) >> 8) & 0xFF, fv = (static_cast<uint32_t>(w.vf) >> 8) & 0xFF;
        const uint8_t* p = src.pixels + static_cast<size_t>(j) * src.stride + static_cast<size_t>(i) * 4;
        if constexpr (std::endian::native == std::endian::little) {
            // Both columns at once: a 64-bit load holds the left tap in its low half and the
            // right one in its high half, and lerp's lanes stay 16 bits apart across both.
            uint64_t top, bottom;
            std::memcpy(&top, p, 8);
            std::memcpy(&bottom, p + src.stride, 8);
            constexpr uint64_t low = 0x00FF00FF00FF00FFull;
            const uint64_t keep = 256 - fv;
            const uint64_t rb = (((top & low) * keep + (bottom & low) * fv) >> 8) & low;
            const uint64_t ag = (((top >> 8) & low) * keep + ((bottom >> 8) & low) * fv) & ~low;
            const uint64_t columns = rb | ag;
            out[k] = lerp(static_cast<uint32_t>(columns), static_cast<uint32_t>(columns >> 32), fu);
        } else {
            const uint32_t left = lerp(load32(p), load32(p + src.stride), fv);
            const uint32_t right = lerp(load32(p + 4), load32(p + src.stride + 4), fv);
            out[k] = lerp(left, right, fu);
        }
    }
}

#if defined(SPARKLE_SSE2)
// lerp() on four packed pixels at once, with per-pixel weights `keep` (256 - f) and `take`
// (f) in both 16-bit halves of each pixel's lane.
inline __m128i lerp4(__m128i a, __m128i b, __m128i keep, __m128i take) {
    const __m128i low = _mm_set1_epi32(0x00FF00FF), high = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i rb = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a, low), keep),
                                                    _mm_mullo_epi16(_mm_and_si128(b, low), take)), 8);
    const __m128i ag = _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(a, 8), keep),
                                                   _mm_mullo_epi16(_mm_srli_epi16(b, 8), take)), high);
    return _mm_or_si128(rb, ag);
}

// The weights of four 16.16 tap coordinates: the fraction's top 8 bits in both halves of
// each lane, and 256 less that.
inline void weights4(__m128i coord, __m128i& keep, __m128i& take) {
    const __m128i f = _mm_and_si128(_mm_srli_epi32(coord, 8), _mm_set1_epi32(0xFF));
    take = _mm_or_si128(f, _mm_slli_epi32(f, 16));
    keep = _mm_sub_epi16(_mm_set1_epi16(256), take);
}

// Four pixels a step. Two 8-byte loads per pixel fetch its four taps, which are then sorted
// into the left and right taps of the four pixels.
inline void innerSse2(uint32_t* out, int n, Walk w, const SourceView& src, ptrdiff_t ahead) {
    const uint8_t* base = src.pixels;
    const size_t stride = src.stride;
    __m128i uf = _mm_setr_epi32(w.uf, w.uf + w.du, w.uf + 2 * w.du, w.uf + 3 * w.du);
    __m128i vf = _mm_setr_epi32(w.vf, w.vf + w.dv, w.vf + 2 * w.dv, w.vf + 3 * w.dv);
    const __m128i stepU = _mm_set1_epi32(4 * w.du), stepV = _mm_set1_epi32(4 * w.dv);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const uint8_t* p[4];
        for (int lane = 0; lane < 4; ++lane, w.uf += w.du, w.vf += w.dv)
            p[lane] = base + static_cast<size_t>(w.vf >> 16) * stride + static_cast<size_t>(w.uf >> 16) * 4;
        for (int q = 0; q < 4; q += 2) {
            prefetch(p[q], ahead);
            prefetch(p[q] + stride, ahead);
        }
        auto pairs = [](const uint8_t* a, const uint8_t* b) {
            return _mm_castsi128_ps(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b))));
        };
        const __m128 t01 = pairs(p[0], p[1]), t23 = pairs(p[2], p[3]);
        const __m128 b01 = pairs(p[0] + stride, p[1] + stride), b23 = pairs(p[2] + stride, p[3] + stride);
        const __m128i tl = _mm_castps_si128(_mm_shuffle_ps(t01, t23, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i tr = _mm_castps_si128(_mm_shuffle_ps(t01, t23, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i bl = _mm_castps_si128(_mm_shuffle_ps(b01, b23, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i br = _mm_castps_si128(_mm_shuffle_ps(b01, b23, _MM_SHUFFLE(3, 1, 3, 1)));
        __m128i keepU, takeU, keepV, takeV;
        weights4(uf, keepU, takeU);
        weights4(vf, keepV, takeV);
        const __m128i left = lerp4(tl, bl, keepV, takeV), right = lerp4(tr, br, keepV, takeV);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), lerp4(left, right, keepU, takeU));
        uf = _mm_add_epi32(uf, stepU);
        vf = _mm_add_epi32(vf, stepV);
    }
    innerPortable(out + k, n - k, w, src);
}
#endif

#if defined(SPARKLE_AVX2)
// lerp() on 16-bit channels as a + floor((b - a) * f / 256), which is the same value: the
// signed high multiply of 2 (b - a) by 128 f takes the floor of (b - a) * f / 256.
__attribute__((target("avx2"))) inline __m256i mix16(__m256i a, __m256i b, __m256i f128) {
    const __m256i d = _mm256_sub_epi16(b, a);
    return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_add_epi16(d, d), f128));
}

// Four pixels from their taps: each 128-bit half of `top` and `bottom` holds two pixels, each
// as its left and right tap. `fvLow` and `fvHigh` are the vertical weights of the first and
// second pixel of each half, `fu` the horizontal weights of all four. Returns their 16-bit
// channels, the two pixels of each half in order.
__attribute__((target("avx2"))) inline __m256i mixPairs(__m256i top, __m256i bottom, __m256i fvLow, __m256i fvHigh,
                                                        __m256i fu) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = mix16(_mm256_unpacklo_epi8(top, zero), _mm256_unpacklo_epi8(bottom, zero), fvLow);
    const __m256i high = mix16(_mm256_unpackhi_epi8(top, zero), _mm256_unpackhi_epi8(bottom, zero), fvHigh);
    return mix16(_mm256_unpacklo_epi64(low, high), _mm256_unpackhi_epi64(low, high), fu);
}

// Byte picks that copy the 16-bit weight at byte `first` of each 128-bit half into its first
// four 16-bit lanes and the one at byte `second` into the last four.
__attribute__((target("avx2"))) inline __m256i spread(int first, int second) {
    alignas(32) uint8_t bytes[32];
    for (int half = 0; half < 32; half += 16)
        for (int lane = 0; lane < 8; ++lane) {
            const int from = lane < 4 ? first : second;
            bytes[half + lane * 2] = static_cast<uint8_t>(from);
            bytes[half + lane * 2 + 1] = static_cast<uint8_t>(from + 1);
        }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Eight pixels a step: the tap offsets are worked out eight at a time (they must fit 32 bits,
// which the caller checks), and the taps are sorted as in the SSE2 loop.
__attribute__((target("avx2"))) void innerAvx2(uint32_t* out, int n, Walk w, const SourceView& src, ptrdiff_t ahead) {
    const uint8_t* top = src.pixels;
    const uint8_t* bottom = src.pixels + src.stride;
    // The left and right taps of two pixels, from their 32-bit offsets.
    auto pairs = [](const uint8_t* p, int32_t a, int32_t b) {
        return _mm_castpd_ps(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + a))),
                                          reinterpret_cast<const double*>(p + b)));
    };
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i uf = _mm256_add_epi32(_mm256_set1_epi32(w.uf), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(w.du)));
    __m256i vf = _mm256_add_epi32(_mm256_set1_epi32(w.vf), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(w.dv)));
    const __m256i stepU = _mm256_set1_epi32(8 * w.du), stepV = _mm256_set1_epi32(8 * w.dv);
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(src.stride));
    // The fraction's top 8 bits, times 128, in the low half of each lane; and the picks that
    // spread a pixel's weight over its 16-bit channels.
    const __m256i fraction = _mm256_set1_epi32(0x7F80);
    const __m256i pick0 = spread(0, 0), pick1 = spread(4, 4), pick2 = spread(8, 8), pick3 = spread(12, 12);
    const __m256i pick01 = spread(0, 4), pick23 = spread(8, 12);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vf, 16), stride),
                                                 _mm256_slli_epi32(_mm256_srai_epi32(uf, 16), 2));
        alignas(32) int32_t o[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(o), offsets);
        // A turned walk crosses texture rows every few pixels: every other pixel's two rows
        // are fetched ahead.
        for (int q = 0; q < 8; q += 2) {
            prefetch(top + o[q], ahead);
            prefetch(bottom + o[q], ahead);
        }
        // Pixels 0, 1 | 4, 5 and 2, 3 | 6, 7: packing the two results puts them back in order.
        const __m256 t0 = _mm256_set_m128(pairs(top, o[4], o[5]), pairs(top, o[0], o[1]));
        const __m256 t1 = _mm256_set_m128(pairs(top, o[6], o[7]), pairs(top, o[2], o[3]));
        const __m256 b0 = _mm256_set_m128(pairs(bottom, o[4], o[5]), pairs(bottom, o[0], o[1]));
        const __m256 b1 = _mm256_set_m128(pairs(bottom, o[6], o[7]), pairs(bottom, o[2], o[3]));
        const __m256i fv = _mm256_and_si256(_mm256_srli_epi32(vf, 1), fraction);
        const __m256i fu = _mm256_and_si256(_mm256_srli_epi32(uf, 1), fraction);
        const __m256i first = mixPairs(_mm256_castps_si256(t0), _mm256_castps_si256(b0), _mm256_shuffle_epi8(fv, pick0),
                                       _mm256_shuffle_epi8(fv, pick1), _mm256_shuffle_epi8(fu, pick01));
        const __m256i second = mixPairs(_mm256_castps_si256(t1), _mm256_castps_si256(b1), _mm256_shuffle_epi8(fv, pick2),
                                        _mm256_shuffle_epi8(fv, pick3), _mm256_shuffle_epi8(fu, pick23));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_packus_epi16(first, second));
        uf = _mm256_add_epi32(uf, stepU);
        vf = _mm256_add_epi32(vf, stepV);
    }
    w.uf += k * w.du;
    w.vf += k * w.dv;
    innerSse2(out + k, n - k, w, src, ahead);
}
#endif

#if defined(SPARKLE_NEON)
// lerp() on four packed pixels at once, as lerp4 of the SSE2 loop.
inline uint32x4_t lerpNeon(uint32x4_t a, uint32x4_t b, uint16x8_t keep, uint16x8_t take) {
    const uint16x8_t a16 = vreinterpretq_u16_u32(a), b16 = vreinterpretq_u16_u32(b);
    const uint16x8_t low = vdupq_n_u16(0x00FF);
    const uint16x8_t rb = vshrq_n_u16(vmlaq_u16(vmulq_u16(vandq_u16(a16, low), keep), vandq_u16(b16, low), take), 8);
    const uint16x8_t ag = vandq_u16(vmlaq_u16(vmulq_u16(vshrq_n_u16(a16, 8), keep), vshrq_n_u16(b16, 8), take),
                                    vdupq_n_u16(0xFF00));
    return vreinterpretq_u32_u16(vorrq_u16(rb, ag));
}

inline void weightsNeon(int32x4_t coord, uint16x8_t& keep, uint16x8_t& take) {
    const uint32x4_t f = vandq_u32(vshrq_n_u32(vreinterpretq_u32_s32(coord), 8), vdupq_n_u32(0xFF));
    take = vreinterpretq_u16_u32(vsliq_n_u32(f, f, 16));
    keep = vsubq_u16(vdupq_n_u16(256), take);
}

// Four pixels a step, loaded and sorted as in the SSE2 loop.
inline void innerNeon(uint32_t* out, int n, Walk w, const SourceView& src, ptrdiff_t ahead) {
    const uint8_t* base = src.pixels;
    const size_t stride = src.stride;
    const int32_t start[4] = {w.uf, w.uf + w.du, w.uf + 2 * w.du, w.uf + 3 * w.du};
    const int32_t startV[4] = {w.vf, w.vf + w.dv, w.vf + 2 * w.dv, w.vf + 3 * w.dv};
    int32x4_t uf = vld1q_s32(start), vf = vld1q_s32(startV);
    const int32x4_t stepU = vdupq_n_s32(4 * w.du), stepV = vdupq_n_s32(4 * w.dv);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const uint8_t* p[4];
        for (int lane = 0; lane < 4; ++lane, w.uf += w.du, w.vf += w.dv)
            p[lane] = base + static_cast<size_t>(w.vf >> 16) * stride + static_cast<size_t>(w.uf >> 16) * 4;
        for (int q = 0; q < 4; q += 2) {
            prefetch(p[q], ahead);
            prefetch(p[q] + stride, ahead);
        }
        const uint32x4_t t01 = vreinterpretq_u32_u8(vcombine_u8(vld1_u8(p[0]), vld1_u8(p[1])));
        const uint32x4_t t23 = vreinterpretq_u32_u8(vcombine_u8(vld1_u8(p[2]), vld1_u8(p[3])));
        const uint32x4_t b01 = vreinterpretq_u32_u8(vcombine_u8(vld1_u8(p[0] + stride), vld1_u8(p[1] + stride)));
        const uint32x4_t b23 = vreinterpretq_u32_u8(vcombine_u8(vld1_u8(p[2] + stride), vld1_u8(p[3] + stride)));
        uint16x8_t keepU, takeU, keepV, takeV;
        weightsNeon(uf, keepU, takeU);
        weightsNeon(vf, keepV, takeV);
        const uint32x4_t left = lerpNeon(vuzp1q_u32(t01, t23), vuzp1q_u32(b01, b23), keepV, takeV);
        const uint32x4_t right = lerpNeon(vuzp2q_u32(t01, t23), vuzp2q_u32(b01, b23), keepV, takeV);
        vst1q_u32(out + k, lerpNeon(left, right, keepU, takeU));
        uf = vaddq_s32(uf, stepU);
        vf = vaddq_s32(vf, stepV);
    }
    innerPortable(out + k, n - k, w, src);
}
#endif

}  // namespace

namespace {

void drawRows(uint8_t* dst, size_t dstStride, int x0, int y0, int x1, int y1, const SourceView& src,
              const Affine& m, Multiplier mul, BlendFunc blend) {
    const double W = src.width, H = src.height;
    const bool hasInner = src.width >= 2 && src.height >= 2;
    const int32_t du = static_cast<int32_t>(std::lround(m.a * 65536.0));
    const int32_t dv = static_cast<int32_t>(std::lround(m.b * 65536.0));
    const int maxI = src.width - 2, maxJ = src.height - 2;
    const double inverseA = 1.0 / m.a, inverseB = 1.0 / m.b;
    // Texels that u and v move per destination pixel across an edge of their own.
    const double perPixelU = std::max(std::hypot(double{m.a}, double{m.c}), 1e-9);
    const double perPixelV = std::max(std::hypot(double{m.b}, double{m.d}), 1e-9);
    // Blown up beyond 65536 times, the smoothed outline stays 1/65536 of a texel wide.
    auto fixed = [](double v) { return static_cast<int64_t>(std::llround(std::min(v, 65536.0) * 65536.0)); };
    const Edge edge{int64_t{src.width} << 16, int64_t{src.height} << 16, fixed(1.0 / perPixelU), fixed(1.0 / perPixelV)};
    // Texels from the outline at which a pixel is wholly inside and all taps are on the source.
    const double insetU = std::max(0.5, 0.5 * perPixelU), insetV = std::max(0.5, 0.5 * perPixelV);
    // Bytes between a tap and the tap two destination rows further down.
    [[maybe_unused]] const ptrdiff_t ahead =
        static_cast<ptrdiff_t>(std::lround(2.0 * m.d)) * static_cast<ptrdiff_t>(src.stride) +
        static_cast<ptrdiff_t>(std::lround(2.0 * m.c)) * 4;
    [[maybe_unused]] const KernelPath path = kernelPath();
    // The AVX2 loop works out 32-bit tap offsets.
    [[maybe_unused]] const bool offsetsFit32 =
        static_cast<uint64_t>(src.height) * src.stride <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    thread_local std::vector<uint32_t> row;
    row.resize(static_cast<size_t>(x1 - x0));
    uint32_t* const samples = row.data();  // held here: reaching a thread_local can cost a call

    for (int y = y0; y < y1; ++y) {
        const double yc = y + 0.5;
        const double ku = static_cast<double>(m.c) * yc + m.tx;  // u = a * xc + ku
        const double kv = static_cast<double>(m.d) * yc + m.ty;  // v = b * xc + kv
        // Outer span: pixels that the outline covers at all (within half a pixel of it).
        Range ru = solve(m.a, inverseA, ku, -0.5 * perPixelU, W + 0.5 * perPixelU);
        Range rv = solve(m.b, inverseB, kv, -0.5 * perPixelV, H + 0.5 * perPixelV);
        int ox0, ox1;
        pixelsIn({std::max(ru.lo, rv.lo), std::min(ru.hi, rv.hi)}, x0, x1, ox0, ox1);
        if (ox1 < ox0) continue;
        // Inner span: wholly covered pixels whose four taps are all on the source.
        int ix0 = ox1 + 1, ix1 = ox1;
        if (hasInner) {
            Range iu = solve(m.a, inverseA, ku, insetU, W - insetU);
            Range iv = solve(m.b, inverseB, kv, insetV, H - insetV);
            pixelsIn({std::max(iu.lo, iv.lo), std::min(iu.hi, iv.hi)}, ox0, ox1 + 1, ix0, ix1);
            if (ix1 < ix0) ix0 = ox1 + 1, ix1 = ox1;
        }
        // Fixed-point tap coordinates (16.16, shifted by half a texel) at the span start.
        const double xc = ox0 + 0.5;
        int32_t uf = static_cast<int32_t>(roundToInt((m.a * xc + ku - 0.5) * 65536.0));
        int32_t vf = static_cast<int32_t>(roundToInt((m.b * xc + kv - 0.5) * 65536.0));
        // The taps move linearly along the row, so the inner span is safe without checks
        // when its two ends are; rounding can put an end a step outside, and such a pixel
        // goes to the checked path instead.
        auto inside = [&](int x) {
            const int64_t k = x - ox0;
            const int64_t u = uf + k * du, v = vf + k * dv;
            return u >= 0 && v >= 0 && (u >> 16) <= maxI && (v >> 16) <= maxJ;
        };
        while (ix0 <= ix1 && !inside(ix0)) ++ix0;
        while (ix1 >= ix0 && !inside(ix1)) --ix1;
        if (ix1 < ix0) ix0 = ox1 + 1, ix1 = ox1;
        uint32_t* out = samples;
        int x = ox0;
        for (; x < ix0; ++x, uf += du, vf += dv) *out++ = sampleEdge(src, edge, uf, vf);
        if (x <= ix1) {
            const int n = ix1 - x + 1;
            const Walk walk{uf, vf, du, dv};
            switch (path) {
#if defined(SPARKLE_SSE2)
#if defined(SPARKLE_AVX2)
                case KernelPath::Avx2:
                    if (offsetsFit32) {
                        innerAvx2(out, n, walk, src, ahead);
                        break;
                    }
                    [[fallthrough]];
#endif
                case KernelPath::Sse2: innerSse2(out, n, walk, src, ahead); break;
#endif
#if defined(SPARKLE_NEON)
                case KernelPath::Neon: innerNeon(out, n, walk, src, ahead); break;
#endif
                default: innerPortable(out, n, walk, src); break;
            }
            out += n;
            x += n;
            uf += n * du;
            vf += n * dv;
        }
        for (; x <= ox1; ++x, uf += du, vf += dv) *out++ = sampleEdge(src, edge, uf, vf);
        blit(dst + static_cast<size_t>(y) * dstStride + static_cast<size_t>(ox0) * 4, 0,
             reinterpret_cast<const uint8_t*>(samples), 0, ox1 - ox0 + 1, 1, mul, blend);
    }
}

}  // namespace

void drawResampled(uint8_t* dst, size_t dstStride, int x0, int y0, int x1, int y1, const SourceView& src,
                   const Affine& m, Multiplier mul, BlendFunc blend) {
    if (x1 <= x0 || y1 <= y0 || src.width <= 0 || src.height <= 0) return;
    if (src.width > kMaxSourceSide || src.height > kMaxSourceSide) return;  // beyond 16.16 range
    drawRows(dst, dstStride, x0, y0, x1, y1, src, m, mul, blend);
}

}  // namespace engine::raster
