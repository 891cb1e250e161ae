#pragma once
// The GL ES 2 canvas: draws the same items as the software canvas, with the GPU, into a
// framebuffer object of the design size; GlesFramePresenter then stretches that target
// over the surface (presentTexture), and framebuffer() reads it back only when asked
// (screen captures, shots).
//
// Items become textured quads carrying their full affine transform, their colour (tint x
// colour x opacity, premultiplied) and their blend pair. Consecutive quads with the same
// texture and blend pair go out in one draw call, so a frame costs one call per run of
// items sharing a texture (an atlas, a particle system), plus one for a fade.
//
// Like the software canvas: untransformed items land on whole pixels and show their texels
// exactly; items scaled along the axes show exactly the pixels whose centres they cover;
// rotated and small resampled items have their outline smoothed over one pixel; taps never
// reach beyond an item's source rectangle.
//
// Each texture goes up to GL once, on first use, and is deleted when the texture dies (the
// canvas keeps no reference to it, only its liveness flag). The canvas draws into the GL
// context current when a frame begins; it makes its GL objects then, in that context.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/render/Canvas.h"

namespace engine {

class GlesCanvas : public Canvas {
public:
    explicit GlesCanvas(Size designSize);
    // Deletes nothing in GL (see release()).
    ~GlesCanvas() override;

    // Binds the design-size target (made on first use) and clears it; the framebuffer bound
    // before is bound again at endFrame.
    void beginFrame(const Color4F& clear) override;
    void draw(const DrawItem& item) override;
    void drawBlackOverlay(float alpha) override;
    // Sends what is still batched and binds the framebuffer that was bound before beginFrame.
    void endFrame() override;
    // The finished frame read back from the target, top row first (read once per frame, when
    // first asked); a blank frame when GL could not draw.
    const Image* framebuffer() const override;

    // The target texture (a GL name; rows bottom first) for GlesFramePresenter::presentTexture,
    // 0 before the first frame.
    unsigned targetTexture() const;

    // The context was destroyed with the canvas's GL objects in it (a phone's host pausing,
    // rotating, freeing memory): forgets them without touching GL. The next frame makes them
    // again in the context then current and uploads every texture again on its next use.
    void contextLost();
    // Deletes every GL object of the canvas; the context they live in must be current.
    void release();

    struct Stats {
        size_t drawn = 0;           // items that reached a draw call
        size_t skipped = 0;         // off screen, transparent, without texture or unusable
        size_t drawCalls = 0;       // glDrawElements calls (items and fade)
        size_t textureUploads = 0;  // textures sent to GL
        size_t texturesHeld = 0;    // GL textures alive at the end of the frame
    };
    // Counts since the last beginFrame.
    const Stats& stats() const { return stats_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Stats stats_;
};

// The canvas a program draws with: the software one, or with `gles` the GL ES one (which
// draws into the context current at each frame). `glesCanvas`, when given, is set to the GL
// canvas, or to nullptr, for the calls only it has.
std::unique_ptr<Canvas> makeCanvas(bool gles, Size designSize, GlesCanvas** glesCanvas = nullptr);

}  // namespace engine
