#include "engine/render/pixman/Resample.h"

#include <algorithm>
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

#if defined(SPARKLE_SSE2)
// Lane weights for a fraction f (0..255): keep = 256 - f, take = f in every lane, and
// split = keep in the low four lanes, take in the high four.
struct Weights {
    __m128i keep, take, split;
};
const Weights* const weights = [] {
    static Weights table[256];
    for (int f = 0; f < 256; ++f) {
        table[f].keep = _mm_set1_epi16(static_cast<short>(256 - f));
        table[f].take = _mm_set1_epi16(static_cast<short>(f));
        table[f].split = _mm_unpacklo_epi64(table[f].keep, table[f].take);
    }
    return table;
}();
#endif

// The continuous range of x (pixel-centre coordinate) where lo < a * x + k < hi.
struct Range {
    double lo, hi;
};

Range solve(double a, double k, double lo, double hi) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (!(hi > lo)) return {inf, -inf};
    if (std::fabs(a) < 1e-12) return (k > lo && k < hi) ? Range{-inf, inf} : Range{inf, -inf};
    double t1 = (lo - k) / a, t2 = (hi - k) / a;
    return {std::min(t1, t2), std::max(t1, t2)};
}

// First and last pixel index whose centre (x + 0.5) lies within the range, clipped.
void pixelsIn(Range r, int x0, int x1, int& first, int& last) {
    double f = std::ceil(r.lo - 0.5), l = std::floor(r.hi - 0.5);
    first = f < x0 ? x0 : static_cast<int>(std::min<double>(f, x1));
    last = l >= x1 ? x1 - 1 : static_cast<int>(std::max<double>(l, x0 - 1));
}

// Geometry of one resampled item, for the pixels along its outline.
struct Edge {
    double width, height;  // source size in texels
    double perPixelU;      // texels that u moves per destination pixel across a u edge
    double perPixelV;
};

// Sample near the outline: taps clamp to the nearest texel (so a picture blown up keeps
// its colour up to its edge), and the result is weighted by how much of the destination
// pixel lies inside the outline, which smooths the edge over one destination pixel.
inline uint32_t sampleEdge(const SourceView& s, const Edge& e, int32_t uf, int32_t vf) {
    const double u = uf / 65536.0 + 0.5, v = vf / 65536.0 + 0.5;  // sample point, texel units
    const double cu = std::clamp(0.5 + std::min(u, e.width - u) / e.perPixelU, 0.0, 1.0);
    const double cv = std::clamp(0.5 + std::min(v, e.height - v) / e.perPixelV, 0.0, 1.0);
    const uint32_t coverage = static_cast<uint32_t>(cu * cv * 256.0 + 0.5);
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
inline void innerPortable(uint32_t* out, int n, Walk w, const SourceView& src) {
    for (int k = 0; k < n; ++k, w.uf += w.du, w.vf += w.dv) {
        const int i = w.uf >> 16, j = w.vf >> 16;
        const uint32_t fu = (static_cast<uint32_t>(w.uf) >> 8) & 0xFF, fv = (static_cast<uint32_t>(w.vf) >> 8) & 0xFF;
        const uint8_t* p = src.pixels + static_cast<size_t>(j) * src.stride + static_cast<size_t>(i) * 4;
        const uint32_t left = lerp(load32(p), load32(p + src.stride), fv);
        const uint32_t right = lerp(load32(p + 4), load32(p + src.stride + 4), fv);
        out[k] = lerp(left, right, fu);
    }
}

#if defined(SPARKLE_SSE2)
// Two 8-byte loads fetch the four taps. A rotated walk defeats the hardware prefetcher, so
// each step also fetches what the row after next will read at this place (`ahead` bytes on);
// that address may lie outside the texture (prefetching never faults), so it is formed as an
// integer.
inline void innerSse2(uint32_t* out, int n, Walk w, const SourceView& src, ptrdiff_t ahead) {
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < n; ++k, w.uf += w.du, w.vf += w.dv) {
        const int i = w.uf >> 16, j = w.vf >> 16;
        const int fu = (w.uf >> 8) & 0xFF, fv = (w.vf >> 8) & 0xFF;
        const uint8_t* p = src.pixels + static_cast<size_t>(j) * src.stride + static_cast<size_t>(i) * 4;
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + ahead), _MM_HINT_T0);
        const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + src.stride)), zero);
        const Weights& wv = weights[fv];
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(top, wv.keep), _mm_mullo_epi16(bottom, wv.take));
        v = _mm_srli_epi16(v, 8);
        __m128i h = _mm_mullo_epi16(v, weights[fu].split);
        h = _mm_srli_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), 8);
        out[k] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(h, zero)));
    }
}
#endif

#if defined(SPARKLE_NEON)
// Per fraction f (0..255): eight bytes of 255 - f, then eight of f. Weights of 256 - f do not
// fit a byte, so a tap t is weighted as t * (255 - f) + t.
struct ByteWeights {
    uint8_t keep[8], take[8];
};
const ByteWeights* const byteWeights = [] {
    static ByteWeights table[256];
    for (int f = 0; f < 256; ++f)
        for (int k = 0; k < 8; ++k) {
            table[f].keep[k] = static_cast<uint8_t>(255 - f);
            table[f].take[k] = static_cast<uint8_t>(f);
        }
    return table;
}();

// As the SSE2 loop, on 8-bit lanes widened by the multiplies: bytes 0-3 hold the left column,
// 4-7 the right one.
inline void innerNeon(uint32_t* out, int n, Walk w, const SourceView& src, ptrdiff_t ahead) {
    for (int k = 0; k < n; ++k, w.uf += w.du, w.vf += w.dv) {
        const int i = w.uf >> 16, j = w.vf >> 16;
        const int fu = (w.uf >> 8) & 0xFF, fv = (w.vf >> 8) & 0xFF;
        const uint8_t* p = src.pixels + static_cast<size_t>(j) * src.stride + static_cast<size_t>(i) * 4;
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + ahead));
        const uint8x8_t top = vld1_u8(p), bottom = vld1_u8(p + src.stride);
        const uint8x8x2_t wv = vld1_u8_x2(byteWeights[fv].keep), wu = vld1_u8_x2(byteWeights[fu].keep);
        // (top * (256 - fv) + bottom * fv) >> 8 for both columns.
        const uint8x8_t v = vshrn_n_u16(vaddw_u8(vmlal_u8(vmull_u8(top, wv.val[0]), bottom, wv.val[1]), top), 8);
        // (left * (256 - fu) + right * fu) >> 8 in bytes 0-3.
        const uint8x8_t right = vext_u8(v, v, 4);
        const uint8x8_t h = vshrn_n_u16(vaddw_u8(vmlal_u8(vmull_u8(v, wu.val[0]), right, wu.val[1]), v), 8);
        out[k] = vget_lane_u32(vreinterpret_u32_u8(h), 0);
    }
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
    const Edge edge{W, H, std::max(std::hypot(double{m.a}, double{m.c}), 1e-9),
                    std::max(std::hypot(double{m.b}, double{m.d}), 1e-9)};
    // Texels from the outline at which a pixel is wholly inside and all taps are on the source.
    const double insetU = std::max(0.5, 0.5 * edge.perPixelU), insetV = std::max(0.5, 0.5 * edge.perPixelV);
    // Bytes between a tap and the tap two destination rows further down.
    [[maybe_unused]] const ptrdiff_t ahead =
        static_cast<ptrdiff_t>(std::lround(2.0 * m.d)) * static_cast<ptrdiff_t>(src.stride) +
        static_cast<ptrdiff_t>(std::lround(2.0 * m.c)) * 4;
    [[maybe_unused]] const KernelPath path = kernelPath();
    thread_local std::vector<uint32_t> row;
    row.resize(static_cast<size_t>(x1 - x0));

    for (int y = y0; y < y1; ++y) {
        const double yc = y + 0.5;
        const double ku = static_cast<double>(m.c) * yc + m.tx;  // u = a * xc + ku
        const double kv = static_cast<double>(m.d) * yc + m.ty;  // v = b * xc + kv
        // Outer span: pixels that the outline covers at all (within half a pixel of it).
        Range ru = solve(m.a, ku, -0.5 * edge.perPixelU, W + 0.5 * edge.perPixelU);
        Range rv = solve(m.b, kv, -0.5 * edge.perPixelV, H + 0.5 * edge.perPixelV);
        int ox0, ox1;
        pixelsIn({std::max(ru.lo, rv.lo), std::min(ru.hi, rv.hi)}, x0, x1, ox0, ox1);
        if (ox1 < ox0) continue;
        // Inner span: wholly covered pixels whose four taps are all on the source.
        int ix0 = ox1 + 1, ix1 = ox1;
        if (hasInner) {
            Range iu = solve(m.a, ku, insetU, W - insetU), iv = solve(m.b, kv, insetV, H - insetV);
            pixelsIn({std::max(iu.lo, iv.lo), std::min(iu.hi, iv.hi)}, ox0, ox1 + 1, ix0, ix1);
            if (ix1 < ix0) ix0 = ox1 + 1, ix1 = ox1;
        }
        // Fixed-point tap coordinates (16.16, shifted by half a texel) at the span start.
        const double xc = ox0 + 0.5;
        int32_t uf = static_cast<int32_t>(std::lround((m.a * xc + ku - 0.5) * 65536.0));
        int32_t vf = static_cast<int32_t>(std::lround((m.b * xc + kv - 0.5) * 65536.0));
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
        uint32_t* out = row.data();
        int x = ox0;
        for (; x < ix0; ++x, uf += du, vf += dv) *out++ = sampleEdge(src, edge, uf, vf);
        if (x <= ix1) {
            const int n = ix1 - x + 1;
            const Walk walk{uf, vf, du, dv};
            switch (path) {
#if defined(SPARKLE_SSE2)
                case KernelPath::Sse2:
                case KernelPath::Avx2: innerSse2(out, n, walk, src, ahead); break;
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
             reinterpret_cast<const uint8_t*>(row.data()), 0, ox1 - ox0 + 1, 1, mul, blend);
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
