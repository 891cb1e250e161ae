#include "engine/render/pixman/Stretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/render/pixman/Blit.h"
#include "engine/render/pixman/Simd.h"

namespace engine {

namespace {

// Sides beyond this are refused: the sample positions are worked out in 64-bit integers.
constexpr int kMaxSide = 1 << 20;

// One destination pixel's two source taps along an axis and their weights (7-bit, keep +
// take = 128). A pixel that falls on a tap (or beyond the edge, which repeats the edge
// pixel) takes its one tap twice at 64 and 64: the same value, and no weight reaches 128,
// which the byte multiply-add of the vector loops could not hold.
struct Tap {
    int first, second;
    uint8_t keep, take;
};

Tap tapFor(int x, int srcSize, int dstSize) {
    // Destination pixel centre in source pixels, minus half a pixel, in 16.16.
    int64_t p = ((2 * int64_t{x} + 1) * srcSize * 65536) / (2 * int64_t{dstSize}) - 32768;
    p = std::max<int64_t>(p, 0);
    int i = static_cast<int>(p >> 16);
    int f = static_cast<int>((p >> 9) & 127);
    if (i >= srcSize - 1) i = srcSize - 1, f = 0;
    if (f == 0) return {i, i, 64, 64};
    return {i, i + 1, static_cast<uint8_t>(128 - f), static_cast<uint8_t>(f)};
}

// (a * keep + b * take + 64) >> 7 on each byte of two packed pixels; no lane carries into
// the next (255 * 128 + 64 < 65536).
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t keep, uint32_t take) {
    const uint32_t rb = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * take + 0x00400040u) >> 7;
    const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * take + 0x00400040u) << 1;
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The horizontal taps of every destination column, and the same in groups of eight columns
// that all read within one window of eight source pixels (true of every upscale), for the
// vector loops.
struct Columns {
    int srcWidth = 0, dstWidth = 0;
    std::vector<Tap> taps;
    struct Group {
        int32_t start;         // the window's first source pixel
        bool fits;             // every tap of the group lies within the window
        int32_t first[8], second[8];  // taps, relative to the window
        uint8_t firstBytes[32], secondBytes[32];  // byte indices into the window, four per pixel
        uint8_t keep[32], take[32];               // each pixel's weights, four times over
        uint8_t pairsLow[32], pairsHigh[32];      // keep, take interleaved: pixels 0, 1, 4, 5 and 2, 3, 6, 7
    };
    std::vector<Group> groups;  // whole groups only; the last dstWidth % 8 columns go one by one
};

const Columns& columnsFor(int srcWidth, int dstWidth) {
    thread_local Columns c;
    if (c.srcWidth == srcWidth && c.dstWidth == dstWidth) return c;
    c.srcWidth = srcWidth;
    c.dstWidth = dstWidth;
    c.taps.resize(static_cast<size_t>(dstWidth));
    for (int x = 0; x < dstWidth; ++x) c.taps[static_cast<size_t>(x)] = tapFor(x, srcWidth, dstWidth);
    c.groups.assign(static_cast<size_t>(dstWidth / 8), {});
    for (size_t g = 0; g < c.groups.size(); ++g) {
        Columns::Group& group = c.groups[g];
        const Tap* t = &c.taps[g * 8];
        group.start = std::max(0, std::min(t[0].first, srcWidth - 8));
        group.fits = srcWidth >= 8;
        for (int k = 0; k < 8; ++k) {
            group.first[k] = t[k].first - group.start;
            group.second[k] = t[k].second - group.start;
            if (group.first[k] < 0 || group.second[k] > 7) group.fits = false;
            for (int ch = 0; ch < 4; ++ch) {
                group.firstBytes[k * 4 + ch] = static_cast<uint8_t>((group.first[k] & 7) * 4 + ch);
                group.secondBytes[k * 4 + ch] = static_cast<uint8_t>((group.second[k] & 7) * 4 + ch);
                group.keep[k * 4 + ch] = t[k].keep;
                group.take[k * 4 + ch] = t[k].take;
            }
            // The 256-bit byte unpack interleaves pixels 0, 1 | 4, 5 (low) and 2, 3 | 6, 7 (high).
            static constexpr int lowSlot[8] = {0, 1, -1, -1, 2, 3, -1, -1};
            static constexpr int highSlot[8] = {-1, -1, 0, 1, -1, -1, 2, 3};
            uint8_t* pairs = lowSlot[k] >= 0 ? group.pairsLow : group.pairsHigh;
            const int slot = lowSlot[k] >= 0 ? lowSlot[k] : highSlot[k];
            for (int ch = 0; ch < 4; ++ch) {
                pairs[slot * 8 + ch * 2] = t[k].keep;
                pairs[slot * 8 + ch * 2 + 1] = t[k].take;
            }
        }
    }
    return c;
}

void horizontalPortable(uint8_t* out, const uint8_t* row, const Tap* taps, int from, int to) {
    for (int x = from; x < to; ++x) {
        const Tap& t = taps[x];
        store32(out + x * 4, mix(load32(row + t.first * 4), load32(row + t.second * 4), t.keep, t.take));
    }
}

void verticalPortable(uint8_t* out, const uint8_t* a, const uint8_t* b, int from, int to, uint32_t keep,
                      uint32_t take) {
    for (int x = from; x < to; ++x) store32(out + x * 4, mix(load32(a + x * 4), load32(b + x * 4), keep, take));
}

#if defined(SPARKLE_SSE2)
// a * keep + b * take, rounded, for eight channels widened to 16 bits.
inline __m128i mix16(__m128i a, __m128i b, __m128i keep, __m128i take) {
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, keep), _mm_mullo_epi16(b, take)),
                                      _mm_set1_epi16(64));
    return _mm_srli_epi16(sum, 7);
}

void horizontalSse2(uint8_t* out, const uint8_t* row, const Columns& c) {
    const __m128i zero = _mm_setzero_si128();
    for (size_t g = 0; g < c.groups.size(); ++g) {
        const Columns::Group& group = c.groups[g];
        const int x0 = static_cast<int>(g * 8);
        if (!group.fits) {
            horizontalPortable(out, row, c.taps.data(), x0, x0 + 8);
            continue;
        }
        const uint8_t* w = row + group.start * 4;
        for (int half = 0; half < 8; half += 4) {
            const int* f = group.first + half;
            const int* s = group.second + half;
            const __m128i l = _mm_setr_epi32(static_cast<int>(load32(w + f[0] * 4)), static_cast<int>(load32(w + f[1] * 4)),
                                             static_cast<int>(load32(w + f[2] * 4)), static_cast<int>(load32(w + f[3] * 4)));
            const __m128i r = _mm_setr_epi32(static_cast<int>(load32(w + s[0] * 4)), static_cast<int>(load32(w + s[1] * 4)),
                                             static_cast<int>(load32(w + s[2] * 4)), static_cast<int>(load32(w + s[3] * 4)));
            const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group.keep + half * 4));
            const __m128i take = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group.take + half * 4));
            const __m128i lo = mix16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(r, zero),
                                     _mm_unpacklo_epi8(keep, zero), _mm_unpacklo_epi8(take, zero));
            const __m128i hi = mix16(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(r, zero),
                                     _mm_unpackhi_epi8(keep, zero), _mm_unpackhi_epi8(take, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (x0 + half) * 4), _mm_packus_epi16(lo, hi));
        }
    }
    horizontalPortable(out, row, c.taps.data(), static_cast<int>(c.groups.size() * 8), c.dstWidth);
}

void verticalSse2(uint8_t* out, const uint8_t* a, const uint8_t* b, int width, uint32_t keep, uint32_t take) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k = _mm_set1_epi16(static_cast<short>(keep)), t = _mm_set1_epi16(static_cast<short>(take));
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x * 4));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x * 4));
        const __m128i lo = mix16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero), k, t);
        const __m128i hi = mix16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero), k, t);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(lo, hi));
    }
    verticalPortable(out, a, b, x, width, keep, take);
}
#endif

#if defined(SPARKLE_AVX2)
// Eight columns a step: the window of eight source pixels is loaded once and each column's
// two taps are picked from it by a lane permute; the byte multiply-add weighs them.
// (v + 64) >> 7 for the non-negative sums of the byte multiply-add, in one instruction:
// the rounding high multiply by 256 gives (v * 256 + 16384) >> 15.
__attribute__((target("avx2"))) inline __m256i round7(__m256i v) { return _mm256_mulhrs_epi16(v, _mm256_set1_epi16(256)); }

__attribute__((target("avx2"))) void horizontalAvx2(uint8_t* out, const uint8_t* row, const Columns& c) {
    for (size_t g = 0; g < c.groups.size(); ++g) {
        const Columns::Group& group = c.groups[g];
        const int x0 = static_cast<int>(g * 8);
        if (!group.fits) {
            horizontalPortable(out, row, c.taps.data(), x0, x0 + 8);
            continue;
        }
        const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + group.start * 4));
        const __m256i l = _mm256_permutevar8x32_epi32(window, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.first)));
        const __m256i r = _mm256_permutevar8x32_epi32(window, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.second)));
        __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(l, r),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.pairsLow)));
        __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(l, r),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.pairsHigh)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x0 * 4), _mm256_packus_epi16(round7(lo), round7(hi)));
    }
    horizontalPortable(out, row, c.taps.data(), static_cast<int>(c.groups.size() * 8), c.dstWidth);
}

__attribute__((target("avx2"))) void verticalAvx2(uint8_t* out, const uint8_t* a, const uint8_t* b, int width,
                                                  uint32_t keep, uint32_t take) {
    // keep and take are both below 128 here, as the signed operand of the multiply-add needs.
    const __m256i weights = _mm256_set1_epi16(static_cast<short>(keep | (take << 8)));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x * 4));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x * 4));
        const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), weights);
        const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), weights);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), _mm256_packus_epi16(round7(lo), round7(hi)));
    }
    verticalPortable(out, a, b, x, width, keep, take);
}

// Two surface rows between the same two scaled rows (every row pair of an upscale by 2 or
// more): each pair of source bytes is loaded and interleaved once for both.
__attribute__((target("avx2"))) void verticalPairAvx2(uint8_t* out, uint8_t* out2, const uint8_t* a, const uint8_t* b,
                                                      int width, const Tap& t, const Tap& t2) {
    const __m256i w = _mm256_set1_epi16(static_cast<short>(t.keep | (t.take << 8)));
    const __m256i w2 = _mm256_set1_epi16(static_cast<short>(t2.keep | (t2.take << 8)));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x * 4));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x * 4));
        const __m256i lo = _mm256_unpacklo_epi8(va, vb), hi = _mm256_unpackhi_epi8(va, vb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                            _mm256_packus_epi16(round7(_mm256_maddubs_epi16(lo, w)), round7(_mm256_maddubs_epi16(hi, w))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out2 + x * 4),
                            _mm256_packus_epi16(round7(_mm256_maddubs_epi16(lo, w2)), round7(_mm256_maddubs_epi16(hi, w2))));
    }
    verticalPortable(out, a, b, x, width, t.keep, t.take);
    verticalPortable(out2, a, b, x, width, t2.keep, t2.take);
}
#endif

#if defined(SPARKLE_NEON)
// Four columns a step: both taps are picked from the group's window by table lookups.
void horizontalNeon(uint8_t* out, const uint8_t* row, const Columns& c) {
    for (size_t g = 0; g < c.groups.size(); ++g) {
        const Columns::Group& group = c.groups[g];
        const int x0 = static_cast<int>(g * 8);
        if (!group.fits) {
            horizontalPortable(out, row, c.taps.data(), x0, x0 + 8);
            continue;
        }
        const uint8x16x2_t window = vld1q_u8_x2(row + group.start * 4);
        for (int half = 0; half < 32; half += 16) {
            const uint8x16_t l = vqtbl2q_u8(window, vld1q_u8(group.firstBytes + half));
            const uint8x16_t r = vqtbl2q_u8(window, vld1q_u8(group.secondBytes + half));
            const uint8x16_t keep = vld1q_u8(group.keep + half), take = vld1q_u8(group.take + half);
            const uint16x8_t lo = vmlal_u8(vmull_u8(vget_low_u8(l), vget_low_u8(keep)), vget_low_u8(r), vget_low_u8(take));
            const uint16x8_t hi = vmlal_high_u8(vmull_high_u8(l, keep), r, take);
            vst1q_u8(out + (x0 * 4 + half), vcombine_u8(vrshrn_n_u16(lo, 7), vrshrn_n_u16(hi, 7)));
        }
    }
    horizontalPortable(out, row, c.taps.data(), static_cast<int>(c.groups.size() * 8), c.dstWidth);
}

void verticalNeon(uint8_t* out, const uint8_t* a, const uint8_t* b, int width, uint32_t keep, uint32_t take) {
    const uint8x16_t k = vdupq_n_u8(static_cast<uint8_t>(keep)), t = vdupq_n_u8(static_cast<uint8_t>(take));
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const uint8x16_t va = vld1q_u8(a + x * 4), vb = vld1q_u8(b + x * 4);
        const uint16x8_t lo = vmlal_u8(vmull_u8(vget_low_u8(va), vget_low_u8(k)), vget_low_u8(vb), vget_low_u8(t));
        const uint16x8_t hi = vmlal_high_u8(vmull_high_u8(va, k), vb, t);
        vst1q_u8(out + x * 4, vcombine_u8(vrshrn_n_u16(lo, 7), vrshrn_n_u16(hi, 7)));
    }
    verticalPortable(out, a, b, x, width, keep, take);
}
#endif

void horizontal(raster::KernelPath path, uint8_t* out, const uint8_t* row, const Columns& c) {
    switch (path) {
#if defined(SPARKLE_AVX2)
        case raster::KernelPath::Avx2: return horizontalAvx2(out, row, c);
#endif
#if defined(SPARKLE_SSE2)
        case raster::KernelPath::Sse2: return horizontalSse2(out, row, c);
#endif
#if defined(SPARKLE_NEON)
        case raster::KernelPath::Neon: return horizontalNeon(out, row, c);
#endif
        default: return horizontalPortable(out, row, c.taps.data(), 0, c.dstWidth);
    }
}

void vertical(raster::KernelPath path, uint8_t* out, const uint8_t* a, const uint8_t* b, int width, uint32_t keep,
              uint32_t take) {
    switch (path) {
#if defined(SPARKLE_AVX2)
        case raster::KernelPath::Avx2: return verticalAvx2(out, a, b, width, keep, take);
#endif
#if defined(SPARKLE_SSE2)
        case raster::KernelPath::Sse2: return verticalSse2(out, a, b, width, keep, take);
#endif
#if defined(SPARKLE_NEON)
        case raster::KernelPath::Neon: return verticalNeon(out, a, b, width, keep, take);
#endif
        default: return verticalPortable(out, a, b, 0, width, keep, take);
    }
}

}  // namespace

bool stretchFrame(const Image& frame, uint8_t* surface, int width, int height, size_t stride) {
    if (frame.empty() || !surface || width <= 0 || height <= 0) return false;
    if (width > kMaxSide || height > kMaxSide || frame.width > kMaxSide || frame.height > kMaxSide) return false;
    if (stride < static_cast<size_t>(width) * 4 || stride % 4 != 0) return false;
    if (width == frame.width && height == frame.height) {
        for (int y = 0; y < height; ++y) std::memcpy(surface + static_cast<size_t>(y) * stride, frame.row(y), frame.stride());
        return true;
    }
    // Each source row is scaled across once into one of two rows kept here, and each
    // destination row mixes the two source rows around it: an upscale reuses every scaled
    // row for several destination rows.
    const raster::KernelPath path = raster::kernelPath();
    const Columns& columns = columnsFor(frame.width, width);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    thread_local std::vector<uint8_t> scaled[2];
    int held[2] = {-1, -1};
    auto across = [&](int sourceRow) -> const uint8_t* {
        for (int k = 0; k < 2; ++k)
            if (held[k] == sourceRow) return scaled[k].data();
        // Replace the row that is not the other tap of this destination row (the lower index).
        const int k = held[0] < held[1] ? 0 : 1;
        scaled[k].resize(rowBytes);
        horizontal(path, scaled[k].data(), frame.row(sourceRow), columns);
        held[k] = sourceRow;
        return scaled[k].data();
    };
    for (int y = 0; y < height; ++y) {
        const Tap t = tapFor(y, frame.height, height);
        uint8_t* out = surface + static_cast<size_t>(y) * stride;
        const uint8_t* top = across(t.first);
        if (t.first == t.second) {
            std::memcpy(out, top, rowBytes);
            continue;
        }
        const uint8_t* bottom = across(t.second);
#if defined(SPARKLE_AVX2)
        if (path == raster::KernelPath::Avx2 && y + 1 < height) {
            const Tap next = tapFor(y + 1, frame.height, height);
            if (next.first == t.first && next.second == t.second) {
                verticalPairAvx2(out, out + stride, top, bottom, width, t, next);
                ++y;
                continue;
            }
        }
#endif
        vertical(path, out, top, bottom, width, t.keep, t.take);
    }
    return true;
}

}  // namespace engine
