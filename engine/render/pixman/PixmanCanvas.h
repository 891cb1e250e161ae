#pragma once
// The software canvas: draws items into a premultiplied RGBA8 framebuffer of the design size.
//
// Untransformed items (a whole-pixel translation) are blended pixel for pixel. Scaled or
// rotated items are resampled with bilinear filtering: axis-aligned scaling through
// pixman, rotation through our own span resampler. Small ones (particles, icons) are
// resampled once into a cache keyed by texture, source rectangle and the transform's
// linear part rounded to a sub-pixel step (round pictures ignore rotation), then blended
// like untransformed items with their colour applied at that point. Items wholly off
// screen or fully transparent are skipped before any pixel work. The black overlay of a
// scene change is our own kernel too: pixman is called only for large axis-aligned scaled
// items (and by the comparison resampler below).

#include <cstddef>
#include <memory>

#include "engine/render/Canvas.h"

namespace engine {

class PixmanCanvas : public Canvas {
public:
    explicit PixmanCanvas(Size designSize);
    ~PixmanCanvas() override;

    // The clear is held back until something touches the pixels, and left out when that is
    // an opaque item copied over the whole frame.
    void beginFrame(const Color4F& clear) override;
    void draw(const DrawItem& item) override;
    void drawBlackOverlay(float alpha) override;
    void endFrame() override { clearIfPending(); }
    const Image* framebuffer() const override {
        clearIfPending();
        return &framebuffer_;
    }

    // Which code resamples scaled and rotated items: Own (the default: pixman for
    // axis-aligned scaling, our span resampler for rotation, about four times faster
    // than pixman's on rotated sprites) or Pixman for everything (kept for comparison;
    // its edges fade to transparent instead of keeping the edge colour).
    enum class Resampler { Own, Pixman };
    void setResampler(Resampler resampler);

    // Upper bound of the memory held by pre-resampled small items (least recently used
    // ones go first).
    void setQuadCacheBudget(size_t bytes);
    // Largest on-screen width and height of an item that goes through the quad cache.
    static constexpr int kSmallQuadLimit = 128;

    struct Stats {
        size_t drawn = 0;        // items that touched pixels
        size_t skipped = 0;      // off screen, transparent or without texture
        size_t cacheHits = 0;
        size_t cacheMisses = 0;
    };
    // Counts since the last beginFrame.
    const Stats& stats() const { return stats_; }

private:
    // Fills the frame with the colour of the last beginFrame if that has not happened yet.
    void clearIfPending() const;

    struct Impl;
    int width_;
    int height_;
    mutable Image framebuffer_;
    mutable bool clearPending_ = false;
    uint32_t clearPattern_ = 0;
    std::unique_ptr<Impl> impl_;
    Stats stats_;
};

}  // namespace engine
