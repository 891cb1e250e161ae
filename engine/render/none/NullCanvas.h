#pragma once
// A canvas that draws nothing. Headless runs without screenshots use it; tests of the
// tree walk read back the items of the last frame.

#include <vector>

#include "engine/render/Canvas.h"

namespace engine {

class NullCanvas : public Canvas {
public:
    // Keeps the items of each frame when `record` is true (tests), else drops them.
    explicit NullCanvas(Size designSize, bool record = false) : Canvas(designSize), record_(record) {}

    void beginFrame(const Color4F& clear) override;
    void draw(const DrawItem& item) override;
    void drawBlackOverlay(float alpha) override;
    const Image* framebuffer() const override { return nullptr; }

    // Items drawn since the last beginFrame (when recording).
    const std::vector<DrawItem>& items() const { return items_; }
    // Alpha of the last black overlay of this frame, or 0.
    float overlayAlpha() const { return overlay_; }
    // The clear colour of this frame.
    Color4F clearColor() const { return clear_; }

private:
    bool record_;
    std::vector<DrawItem> items_;
    float overlay_ = 0;
    Color4F clear_;
};

}  // namespace engine
