#include "engine/render/pixman/PixmanCanvas.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <optional>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/render/pixman/Blit.h"
#include "engine/render/pixman/Resample.h"

namespace engine {

namespace {

// pixman sees our R,G,B,A bytes as a8r8g8b8 (B,G,R,A on little-endian machines). Every
// operation used here treats the three colour channels alike, so the swap is harmless and
// it reaches pixman's fastest paths, which are written for that format.
constexpr pixman_format_code_t kFormat = PIXMAN_a8r8g8b8;

// A clipped whole-pixel rectangle in framebuffer pixels.
struct Box {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Box clipToFramebuffer(const Rect& r, int width, int height) {
    // Clamped before conversion: a huge scale must not overflow an int.
    auto whole = [](float v) { return static_cast<int>(std::clamp(v, -1.0e7f, 1.0e7f)); };
    Box b{whole(std::floor(r.minX())), whole(std::floor(r.minY())), whole(std::ceil(r.maxX())),
          whole(std::ceil(r.maxY()))};
    b.x0 = std::max(b.x0, 0);
    b.y0 = std::max(b.y0, 0);
    b.x1 = std::min(b.x1, width);
    b.y1 = std::min(b.y1, height);
    return b;
}

pixman_transform_t toPixman(const Affine& m) {
    pixman_transform_t t;
    t.matrix[0][0] = pixman_double_to_fixed(m.a);
    t.matrix[0][1] = pixman_double_to_fixed(m.c);
    t.matrix[0][2] = pixman_double_to_fixed(m.tx);
    t.matrix[1][0] = pixman_double_to_fixed(m.b);
    t.matrix[1][1] = pixman_double_to_fixed(m.d);
    t.matrix[1][2] = pixman_double_to_fixed(m.ty);
    t.matrix[2][0] = 0;
    t.matrix[2][1] = 0;
    t.matrix[2][2] = pixman_fixed_1;
    return t;
}

// A pixman view of a rectangle of a texture (no copy).
pixman_image_t* viewOf(const Texture& texture, const PixelRect& r) {
    auto* base = const_cast<uint8_t*>(texture.pixels()) + (static_cast<size_t>(r.y) * texture.width() + r.x) * 4;
    return pixman_image_create_bits(kFormat, r.width, r.height, reinterpret_cast<uint32_t*>(base),
                                    texture.width() * 4);
}

raster::SourceView sourceOf(const Texture& texture, const PixelRect& r) {
    return {texture.pixels() + (static_cast<size_t>(r.y) * texture.width() + r.x) * 4,
            static_cast<size_t>(texture.width()) * 4, r.width, r.height};
}

// Resamples `r` of `texture` through `fbToSource` (destination pixel -> source pixel)
// into a new w x h image with bilinear filtering.
Image resample(const Texture& texture, const PixelRect& r, const Affine& fbToSource, int w, int h, bool usePixman) {
    Image out = Image::blank(w, h);
    if (!usePixman) {
        raster::drawResampled(out.pixels.data(), out.stride(), 0, 0, w, h, sourceOf(texture, r), fbToSource, {},
                              {BlendFactor::One, BlendFactor::Zero});
        return out;
    }
    pixman_image_t* src = viewOf(texture, r);
    pixman_image_t* dst =
        pixman_image_create_bits(kFormat, w, h, reinterpret_cast<uint32_t*>(out.pixels.data()), w * 4);
    pixman_transform_t t = toPixman(fbToSource);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_unref(dst);
    pixman_image_unref(src);
    return out;
}

// True when the picture looks the same at any rotation (a round dot, a soft glow), judged
// by comparing it with itself turned by 30 and by 45 degrees: a shape that survives both
// has 24-fold symmetry at least (stars with 4, 6 or 8 points fail one of them).
bool looksRotationInvariant(const Texture& texture, const PixelRect& r) {
    if (r.width != r.height || r.width < 4) return false;
    const float n = static_cast<float>(r.width), c = n / 2;
    Image original = Image::blank(r.width, r.height);
    for (int y = 0; y < r.height; ++y)
        std::memcpy(original.row(y), texture.pixels() + (static_cast<size_t>(r.y + y) * texture.width() + r.x) * 4,
                    static_cast<size_t>(r.width) * 4);
    for (float degrees : {30.0f, 45.0f}) {
        float rad = degreesToRadians(degrees), co = std::cos(rad), si = std::sin(rad);
        Affine turn = Affine{1, 0, 0, 1, c, c} * Affine{co, si, -si, co, 0, 0} * Affine{1, 0, 0, 1, -c, -c};
        Image turned = resample(texture, r, turn, r.width, r.height, false);
        for (size_t i = 0; i < turned.pixels.size(); ++i) {
            if (std::abs(turned.pixels[i] - original.pixels[i]) > 24) return false;
        }
    }
    return true;
}

struct QuadKey {
    uint64_t texture;
    PixelRect rect;
    int32_t a, b, c, d;
    bool operator==(const QuadKey&) const = default;
};

struct QuadKeyHash {
    size_t operator()(const QuadKey& k) const {
        uint64_t h = k.texture * 0x9E3779B97F4A7C15ull;
        auto mix = [&h](int64_t v) { h = (h ^ static_cast<uint64_t>(v)) * 0x100000001B3ull; };
        mix(k.rect.x), mix(k.rect.y), mix(k.rect.width), mix(k.rect.height);
        mix(k.a), mix(k.b), mix(k.c), mix(k.d);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

struct QuadEntry {
    Image image;
    int offsetX = 0, offsetY = 0;  // where pixel (0, 0) lies relative to the item's origin
    std::list<QuadKey>::iterator lru;
};

}  // namespace

struct PixmanCanvas::Impl {
    pixman_image_t* target = nullptr;
    std::unordered_map<QuadKey, QuadEntry, QuadKeyHash> quads;
    std::list<QuadKey> lru;  // most recent first
    size_t quadBytes = 0;
    size_t quadBudget = 16u << 20;
    bool usePixman = false;
    // Per (texture, rectangle): whether rotation can be left out of the quad cache key.
    std::unordered_map<QuadKey, bool, QuadKeyHash> invariant;

    void evictTo(size_t budget) {
        while (quadBytes > budget && !lru.empty()) {
            auto it = quads.find(lru.back());
            quadBytes -= it->second.image.pixels.size();
            quads.erase(it);
            lru.pop_back();
        }
    }
};

PixmanCanvas::PixmanCanvas(Size designSize)
    : Canvas(designSize),
      width_(static_cast<int>(designSize.width)),
      height_(static_cast<int>(designSize.height)),
      framebuffer_(Image::blank(width_, height_)),
      impl_(new Impl) {
    impl_->target = pixman_image_create_bits(kFormat, width_, height_,
                                             reinterpret_cast<uint32_t*>(framebuffer_.pixels.data()),
                                             width_ * 4);
}

PixmanCanvas::~PixmanCanvas() { pixman_image_unref(impl_->target); }

void PixmanCanvas::setResampler(Resampler resampler) {
    impl_->usePixman = resampler == Resampler::Pixman;
    impl_->quads.clear();
    impl_->lru.clear();
    impl_->quadBytes = 0;
}

void PixmanCanvas::setQuadCacheBudget(size_t bytes) {
    impl_->quadBudget = bytes;
    impl_->evictTo(bytes);
}

void PixmanCanvas::beginFrame(const Color4F& clear) {
    stats_ = {};
    Color4F c = clear.clamped();
    auto channel = [&](float v) { return static_cast<uint32_t>(std::lround(v * c.a * 255.0f)); };
    uint8_t bytes[4] = {static_cast<uint8_t>(channel(c.r)), static_cast<uint8_t>(channel(c.g)),
                        static_cast<uint8_t>(channel(c.b)), static_cast<uint8_t>(std::lround(c.a * 255.0f))};
    std::memcpy(&clearPattern_, bytes, 4);
    clearPending_ = true;
}

void PixmanCanvas::clearIfPending() const {
    if (!clearPending_) return;
    clearPending_ = false;
    auto* p = reinterpret_cast<uint32_t*>(framebuffer_.pixels.data());
    std::fill_n(p, static_cast<size_t>(width_) * height_, clearPattern_);
}

void PixmanCanvas::drawBlackOverlay(float alpha) {
    if (!(alpha > 0)) return;
    clearIfPending();
    // Black at that alpha blended over the frame: each channel keeps c * (255 - a) / 255,
    // rounded, and alpha gains a.
    const uint8_t black[4] = {0, 0, 0, static_cast<uint8_t>(std::lround(std::min(alpha, 1.0f) * 65535.0f) >> 8)};
    raster::overSolid(framebuffer_.pixels.data(), framebuffer_.stride(), width_, height_, black);
}

void PixmanCanvas::draw(const DrawItem& item) {
    const std::optional<ItemPlacement> placement = placeItem(item, height_);
    if (!placement) {
        ++stats_.skipped;
        return;
    }
    const Texture* texture = item.texture.get();
    const PixelRect r = placement->source;

    raster::Multiplier m = raster::multiplierFor(item.tint, item.color, item.opacity);
    const BlendFunc blend = item.blend;
    if (m.a == 0 && blend.transparentSourceIsNoop()) {
        ++stats_.skipped;
        return;
    }

    const Affine toFb = placement->toFramebuffer;
    if (!drawableTransform(toFb)) {
        ++stats_.skipped;
        return;
    }
    const Rect local{0, 0, static_cast<float>(r.width), static_cast<float>(r.height)};
    Rect bounds = toFb.applyToRect(local);
    Box box = clipToFramebuffer(bounds, width_, height_);
    if (box.empty() || bounds.size.width < 1e-3f || bounds.size.height < 1e-3f) {
        ++stats_.skipped;
        return;
    }
    // Opaque texels with nothing applied, moved by whole pixels: the item is copied.
    const bool copies = isTranslation(toFb) && texture->opaque() && m.identity() &&
                        blend.dst == BlendFactor::OneMinusSrcAlpha &&
                        (blend.src == BlendFactor::One || blend.src == BlendFactor::SrcAlpha);
    if (clearPending_) {
        // A copy over every pixel leaves nothing of the clear to see.
        const int ox = static_cast<int>(std::lround(toFb.tx)), oy = static_cast<int>(std::lround(toFb.ty));
        if (copies && ox <= 0 && oy <= 0 && ox + r.width >= width_ && oy + r.height >= height_)
            clearPending_ = false;
        else
            clearIfPending();
    }
    ++stats_.drawn;
    uint8_t* fb = framebuffer_.pixels.data();
    const size_t fbStride = framebuffer_.stride();

    // Blends an image placed with its top-left pixel at (ox, oy), clipped to the frame.
    auto blitAt = [&](const uint8_t* src, size_t srcStride, int w, int h, int ox, int oy) {
        int sx = std::max(0, -ox), sy = std::max(0, -oy);
        int dx = ox + sx, dy = oy + sy;
        int cw = std::min(w - sx, width_ - dx), ch = std::min(h - sy, height_ - dy);
        if (cw <= 0 || ch <= 0) return;
        raster::blit(fb + dy * fbStride + static_cast<size_t>(dx) * 4, fbStride,
                     src + sy * srcStride + static_cast<size_t>(sx) * 4, srcStride, cw, ch, m, blend);
    };

    if (isTranslation(toFb)) {
        // Pixel-exact: snap to whole pixels and blend the texels as they are.
        int ox = static_cast<int>(std::lround(toFb.tx)), oy = static_cast<int>(std::lround(toFb.ty));
        const uint8_t* src = texture->pixels() + (static_cast<size_t>(r.y) * texture->width() + r.x) * 4;
        size_t srcStride = static_cast<size_t>(texture->width()) * 4;
        if (copies) {
            // Opaque over anything is a copy.
            int sx = std::max(0, -ox), sy = std::max(0, -oy);
            int dx = ox + sx, dy = oy + sy;
            int cw = std::min(r.width - sx, width_ - dx), ch = std::min(r.height - sy, height_ - dy);
            if (cw <= 0) return;
            for (int y = 0; y < ch; ++y)
                std::memcpy(fb + (dy + y) * fbStride + static_cast<size_t>(dx) * 4,
                            src + (sy + y) * srcStride + static_cast<size_t>(sx) * 4, static_cast<size_t>(cw) * 4);
            return;
        }
        blitAt(src, srcStride, r.width, r.height, ox, oy);
        return;
    }

    const float bw = bounds.size.width, bh = bounds.size.height;
    if (bw <= kSmallQuadLimit && bh <= kSmallQuadLimit) {
        // Small quad: resample once per (texture, rectangle, rounded linear part), then
        // place it at the nearest whole pixel. Rounding the linear part to 1/n, n the
        // larger side in texels, keeps every corner within about half a pixel.
        const float n = static_cast<float>(std::max(r.width, r.height));
        float placeX = toFb.tx, placeY = toFb.ty;  // where the quad's top-left corner goes
        QuadKey key{texture->id(), r, static_cast<int32_t>(std::lround(toFb.a * n)),
                    static_cast<int32_t>(std::lround(toFb.b * n)), static_cast<int32_t>(std::lround(toFb.c * n)),
                    static_cast<int32_t>(std::lround(toFb.d * n))};
        // Particles are mostly round and spin as they fly; for a picture that looks the same
        // at any angle, a rotation with uniform scale is drawn as the scale alone, so one
        // resample per size serves every angle.
        const float scale = std::sqrt(std::fabs(toFb.a * toFb.d - toFb.b * toFb.c));
        const bool similarity = std::fabs(toFb.a - toFb.d) + std::fabs(toFb.b + toFb.c) < 1e-3f * scale ||
                                std::fabs(toFb.a + toFb.d) + std::fabs(toFb.b - toFb.c) < 1e-3f * scale;
        if (similarity) {
            QuadKey shape{texture->id(), r, 0, 0, 0, 0};
            auto known = impl_->invariant.find(shape);
            if (known == impl_->invariant.end()) {
                if (impl_->invariant.size() > 4096) impl_->invariant.clear();
                known = impl_->invariant.emplace(shape, looksRotationInvariant(*texture, r)).first;
            }
            if (known->second) {
                int32_t q = static_cast<int32_t>(std::lround(scale * n));
                key.a = key.d = q;
                key.b = key.c = 0;
                // Keep the centre where the rotated item would have it.
                const Vec2 c{r.width / 2.0f, r.height / 2.0f};
                const Vec2 centre = toFb.apply(c);
                placeX = centre.x - q / n * c.x;
                placeY = centre.y - q / n * c.y;
            }
        }
        auto it = impl_->quads.find(key);
        if (it != impl_->quads.end()) {
            ++stats_.cacheHits;
            impl_->lru.splice(impl_->lru.begin(), impl_->lru, it->second.lru);
        } else {
            ++stats_.cacheMisses;
            Affine linear{key.a / n, key.b / n, key.c / n, key.d / n, 0, 0};
            Rect lb = linear.applyToRect(local);
            // One pixel of margin holds the smoothed outline.
            int ox = static_cast<int>(std::floor(lb.minX())) - 1, oy = static_cast<int>(std::floor(lb.minY())) - 1;
            int w = static_cast<int>(std::ceil(lb.maxX())) + 1 - ox, h = static_cast<int>(std::ceil(lb.maxY())) + 1 - oy;
            if (w <= 0 || h <= 0 || linear.a * linear.d - linear.b * linear.c == 0) return;
            Affine placed = linear;
            placed.tx = static_cast<float>(-ox);
            placed.ty = static_cast<float>(-oy);
            QuadEntry entry;
            entry.image = resample(*texture, r, placed.inverse(), w, h, impl_->usePixman);
            entry.offsetX = ox;
            entry.offsetY = oy;
            impl_->lru.push_front(key);
            entry.lru = impl_->lru.begin();
            impl_->quadBytes += entry.image.pixels.size();
            it = impl_->quads.emplace(key, std::move(entry)).first;
            impl_->evictTo(impl_->quadBudget);
            if (impl_->quads.find(key) == impl_->quads.end()) {
                // Larger than the whole budget: draw it the slow way below.
                it = impl_->quads.end();
            }
        }
        if (it != impl_->quads.end()) {
            const QuadEntry& e = it->second;
            blitAt(e.image.pixels.data(), e.image.stride(), e.image.width, e.image.height,
                   static_cast<int>(std::lround(placeX)) + e.offsetX, static_cast<int>(std::lround(placeY)) + e.offsetY);
            return;
        }
    }

    // Large scaled or rotated item: resampled straight onto the frame.
    const Affine fbToSource = toFb.inverse();
    // The smoothed outline reaches half a pixel beyond the geometric one.
    box = clipToFramebuffer({bounds.minX() - 1, bounds.minY() - 1, bounds.size.width + 2, bounds.size.height + 2},
                            width_, height_);
    const bool srcIsOne = blend.src == BlendFactor::One || blend.src == BlendFactor::SrcAlpha;
    const bool uniform = m.r == m.a && m.g == m.a && m.b == m.a;
    const bool porterDuff =
        srcIsOne && uniform && (blend.dst == BlendFactor::OneMinusSrcAlpha || blend.dst == BlendFactor::One);
    // pixman's separable bilinear scaling is the fastest for axis-aligned scaling; for
    // rotation our own span resampler measured about four times faster than pixman's.
    const bool axisAligned = std::fabs(toFb.b) < 1e-6f && std::fabs(toFb.c) < 1e-6f;
    if (!impl_->usePixman && !(axisAligned && porterDuff)) {
        raster::drawResampled(fb, fbStride, box.x0, box.y0, box.x1, box.y1, sourceOf(*texture, r), fbToSource, m,
                              blend);
        return;
    }
    if (porterDuff) {
        pixman_image_t* src = viewOf(*texture, r);
        pixman_transform_t t = toPixman(fbToSource);
        pixman_image_set_transform(src, &t);
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        if (axisAligned) {
            // Edge texels extend to the outline (a blown-up picture keeps its colour up to
            // its border) and exactly the pixels whose centres the outline holds are drawn.
            pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
            auto centreStart = [](float edge, int limit) {
                return static_cast<int>(std::clamp(std::ceil(edge - 0.5f), 0.0f, static_cast<float>(limit)));
            };
            box = {centreStart(bounds.minX(), width_), centreStart(bounds.minY(), height_),
                   centreStart(bounds.maxX(), width_), centreStart(bounds.maxY(), height_)};
            if (box.empty()) {
                pixman_image_unref(src);
                return;
            }
        } else {
            pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
        }
        pixman_image_t* mask = nullptr;
        if (!m.identity()) {
            pixman_color_t alpha{0, 0, 0, static_cast<uint16_t>(std::min(65535, m.a * 256))};
            mask = pixman_image_create_solid_fill(&alpha);
        }
        pixman_op_t op = blend.dst == BlendFactor::One ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
        pixman_image_composite32(op, src, mask, impl_->target, box.x0, box.y0, 0, 0, box.x0, box.y0,
                                 box.x1 - box.x0, box.y1 - box.y0);
        if (mask) pixman_image_unref(mask);
        pixman_image_unref(src);
        return;
    }
    Affine shifted = fbToSource * Affine{1, 0, 0, 1, static_cast<float>(box.x0), static_cast<float>(box.y0)};
    Image scratch = resample(*texture, r, shifted, box.x1 - box.x0, box.y1 - box.y0, true);
    blitAt(scratch.pixels.data(), scratch.stride(), scratch.width, scratch.height, box.x0, box.y0);
}

}  // namespace engine
