#pragma once
// A named rectangle of a texture (one picture of a sprite sheet, or a whole image).

#include <string>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/render/Texture.h"

namespace engine {

// A pixel rectangle, origin at the top left of the texture.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    constexpr bool operator==(const PixelRect&) const = default;
};

class SpriteFrame : public Ref {
public:
    // A frame showing `rect` of `texture`.
    static RefPtr<SpriteFrame> create(RefPtr<Texture> texture, PixelRect rect, std::string name);
    // A frame showing the whole texture.
    static RefPtr<SpriteFrame> whole(RefPtr<Texture> texture, std::string name = {});

    // The sheet, the rectangle on it and the frame's name.
    Texture* texture() const { return texture_.get(); }
    const PixelRect& rect() const { return rect_; }
    const std::string& name() const { return name_; }
    // The frame's size in points (1 point = 1 texture pixel).
    Size size() const { return {static_cast<float>(rect_.width), static_cast<float>(rect_.height)}; }

private:
    SpriteFrame(RefPtr<Texture> texture, PixelRect rect, std::string name)
        : texture_(std::move(texture)), rect_(rect), name_(std::move(name)) {}
    RefPtr<Texture> texture_;
    PixelRect rect_;
    std::string name_;
};

}  // namespace engine
