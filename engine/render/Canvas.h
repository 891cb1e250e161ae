#pragma once
// What a frame is drawn with. The scene code walks its node tree and hands the canvas a
// flat list of draw items in painter's order; the canvas owns the design-size framebuffer
// (the engine's design size, 1 point = 1 pixel, whatever the window) that the window scales.
//
// Coordinates: design space has its origin at the bottom left, y up. An item's local
// space has its origin at the bottom left of the item's source rectangle, y up, with one
// point per texture pixel; the item's transform maps local space to design space.
//
// Colour: textures hold premultiplied RGBA. An item's source colour is the texel times
// tint (rgb), times color (rgba) and times opacity, kept premultiplied.

#include <optional>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/render/Image.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture.h"

namespace engine {

// Blend factors by the names particle files use. Texels are premultiplied, so a source
// factor of srcAlpha is already applied to the colour and counts as one.
enum class BlendFactor { Zero, One, SrcAlpha, OneMinusSrcAlpha, DstAlpha, OneMinusDstAlpha };

// result = source * src + destination * dst.
struct BlendFunc {
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::OneMinusSrcAlpha;

    // Premultiplied source-over: how sprites, labels and most particles are drawn.
    static constexpr BlendFunc normal() { return {BlendFactor::One, BlendFactor::OneMinusSrcAlpha}; }
    // Glowing particles: the source is added to what is there.
    static constexpr BlendFunc additive() { return {BlendFactor::SrcAlpha, BlendFactor::One}; }
    constexpr bool operator==(const BlendFunc&) const = default;
    // Whether a fully transparent source leaves the destination as it is, so the item can be skipped.
    constexpr bool transparentSourceIsNoop() const {
        return dst == BlendFactor::One || dst == BlendFactor::OneMinusSrcAlpha;
    }
};

// The factor a particle file names ("zero", "one", "srcAlpha", ...), or nothing.
std::optional<BlendFactor> blendFactorFromName(std::string_view name);
// The name of a factor as particle files write it.
const char* blendFactorName(BlendFactor factor);

// Whether a canvas can draw through `m` (an item's transform into its framebuffer): finite,
// translation within a million pixels, scale within 1e5 either way and not degenerate, so
// every coordinate derived from it stays in range.
bool drawableTransform(const Affine& m);
// Whether `m` only moves (no scale, rotation or shear beyond rounding).
bool isTranslation(const Affine& m);

struct DrawItem {
    RefPtr<Texture> texture;       // nothing is drawn without one
    PixelRect source;              // texture pixels, origin top left; clipped to the texture
    Affine transform;              // local points -> design points
    float opacity = 1;             // 0..1, already multiplied down the tree
    Color3B tint = Color3B::white();
    Color4F color;                 // per-item colour (particles); white opaque otherwise
    BlendFunc blend = BlendFunc::normal();

    // An item showing a whole frame.
    static DrawItem fromFrame(const SpriteFrame& frame, const Affine& transform);
    // An item showing a whole texture.
    static DrawItem fromTexture(const RefPtr<Texture>& texture, const Affine& transform);
};

// Where an item's pixels go: its source rectangle clipped to its texture, and the transform
// from pixels of that rectangle (x right, y down, from its top left) to the pixels of a
// design-size framebuffer `framebufferHeight` high (x right, y down, from the top left).
struct ItemPlacement {
    PixelRect source;
    Affine toFramebuffer;
};
// Nothing when the item has no texture or its rectangle misses the texture. Local space keeps
// its origin at the bottom left of the rectangle asked for, however it was clipped.
std::optional<ItemPlacement> placeItem(const DrawItem& item, int framebufferHeight);

class Canvas {
public:
    // `designSize`: the design area in points, which is also the framebuffer's size in pixels.
    explicit Canvas(Size designSize) : designSize_(designSize) {}
    virtual ~Canvas() = default;
    Size designSize() const { return designSize_; }

    // Starts a frame by filling the framebuffer with `clear`.
    virtual void beginFrame(const Color4F& clear) = 0;
    // Draws one item over what is there.
    virtual void draw(const DrawItem& item) = 0;
    // Darkens the whole frame with black at `alpha` (0..1): the fade through black.
    virtual void drawBlackOverlay(float alpha) = 0;
    // Ends the frame; the framebuffer then holds the finished picture.
    virtual void endFrame() {}
    // The framebuffer (the design size, premultiplied), or nullptr for a
    // canvas that does not draw.
    virtual const Image* framebuffer() const = 0;

    // Draws items in order.
    void drawAll(const DrawItem* items, size_t count) {
        for (size_t i = 0; i < count; ++i) draw(items[i]);
    }

private:
    Size designSize_;
};

}  // namespace engine
