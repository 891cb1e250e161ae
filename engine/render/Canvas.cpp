/*
 * Works out which texture pixels a draw item shows and where they land in the framebuffer, and
 * maps blend factors to and from their names. The DrawItem factories fill in texture, source and
 * transform; placeItem() then clips the source and builds one matrix for it. drawableTransform()
 * and isTranslation() classify such matrices by their numbers alone.
 */
#include "engine/render/Canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace engine {

namespace {
// Both lookups search this one table, so a name and its factor cannot disagree between directions.
constexpr std::array<std::pair<BlendFactor, const char*>, 6> kFactorNames{{
    {BlendFactor::Zero, "zero"},
    {BlendFactor::One, "one"},
    {BlendFactor::SrcAlpha, "srcAlpha"},
    {BlendFactor::OneMinusSrcAlpha, "oneMinusSrcAlpha"},
    {BlendFactor::DstAlpha, "dstAlpha"},
    {BlendFactor::OneMinusDstAlpha, "oneMinusDstAlpha"},
}};
}  // namespace

std::optional<BlendFactor> blendFactorFromName(std::string_view name) {
    for (const auto& [factor, text] : kFactorNames) {
        if (name == text) return factor;
    }
    return std::nullopt;
}

const char* blendFactorName(BlendFactor factor) {
    for (const auto& [f, text] : kFactorNames) {
        if (f == factor) return text;
    }
    return "?";
}

bool drawableTransform(const Affine& m) {
    auto within = [](float v, float limit) { return std::isfinite(v) && std::fabs(v) < limit; };
    if (!within(m.a, 1e5f) || !within(m.b, 1e5f) || !within(m.c, 1e5f) || !within(m.d, 1e5f) ||
        !within(m.tx, 1e6f) || !within(m.ty, 1e6f))
        return false;
    // The determinant is the area scale. It is computed in double because the two products can
    // nearly cancel; a uniform scale of 0.000001 gives 1e-12 and is refused.
    return std::fabs(static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c) > 1e-10;
}

bool isTranslation(const Affine& m) {
    constexpr float eps = 1e-4f;
    // The offsets tx and ty are not examined, so a fractional move still counts as a translation.
    return std::fabs(m.a - 1) < eps && std::fabs(m.d - 1) < eps && std::fabs(m.b) < eps && std::fabs(m.c) < eps;
}

std::optional<ItemPlacement> placeItem(const DrawItem& item, int framebufferHeight) {
    const Texture* texture = item.texture.get();
    if (!texture || texture->image().empty()) return std::nullopt;
    const PixelRect& r = item.source;
    if (r.width <= 0 || r.height <= 0) return std::nullopt;
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    // The sum is made in 64 bits because x + width can exceed an int; after the minimum it fits
    // again.
    const int x1 = static_cast<int>(std::min<int64_t>(int64_t{r.x} + r.width, texture->width()));
    const int y1 = static_cast<int>(std::min<int64_t>(int64_t{r.y} + r.height, texture->height()));
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    // Rows cut off below still count towards local y. With y 90, height 20 and a texture 100 high,
    // y1 is 100 and clipBottom 10, so the top kept row edge maps to local y 10 + 10 = 20, the top
    // of the rectangle asked for.
    const float clipBottom = static_cast<float>((int64_t{r.y} + r.height) - y1);
    const float clipLeft = static_cast<float>(x0 - r.x);
    ItemPlacement placed;
    placed.source = {x0, y0, x1 - x0, y1 - y0};
    // Source pixels (x right, y down) -> local points -> design -> framebuffer pixels.
    const Affine imageToLocal{1, 0, 0, -1, clipLeft, clipBottom + static_cast<float>(placed.source.height)};
    const Affine designToFramebuffer{1, 0, 0, -1, 0, static_cast<float>(framebufferHeight)};
    // The rightmost matrix applies first, so the order of these factors matters.
    placed.toFramebuffer = designToFramebuffer * item.transform * imageToLocal;
    return placed;
}

DrawItem DrawItem::fromFrame(const SpriteFrame& frame, const Affine& transform) {
    DrawItem item;
    item.texture = frame.texture();
    item.source = frame.rect();
    item.transform = transform;
    return item;
}

DrawItem DrawItem::fromTexture(const RefPtr<Texture>& texture, const Affine& transform) {
    DrawItem item;
    item.texture = texture;
    // Without a texture the source keeps its default, and placeItem() refuses the item for the
    // missing texture.
    if (texture) item.source = {0, 0, texture->width(), texture->height()};
    item.transform = transform;
    return item;
}

}  // namespace engine
