/*
 * Creates sprite frames for a given rectangle, which is taken unchecked, or for a whole texture.
 */
#include "engine/render/SpriteFrame.h"

namespace engine {

RefPtr<SpriteFrame> SpriteFrame::create(RefPtr<Texture> texture, PixelRect rect, std::string name) {
    return renderdetail::adoptRef(new SpriteFrame(std::move(texture), rect, std::move(name)));
}

RefPtr<SpriteFrame> SpriteFrame::whole(RefPtr<Texture> texture, std::string name) {
    // Read before the texture is moved into create; a null texture gives a 0 x 0 rectangle.
    PixelRect rect{0, 0, texture ? texture->width() : 0, texture ? texture->height() : 0};
    return create(std::move(texture), rect, std::move(name));
}

}  // namespace engine
