#include "engine/render/Canvas.h"

#include <array>
#include <utility>

namespace engine {

namespace {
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
    if (texture) item.source = {0, 0, texture->width(), texture->height()};
    item.transform = transform;
    return item;
}

}  // namespace engine
