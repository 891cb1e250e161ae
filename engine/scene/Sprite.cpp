/*
 * Turns an image file, a cached frame name, a ready frame or a texture region into the one frame a
 * sprite draws. Each way of setting the picture ends in show(), which keeps the frame, the
 * reported name and the content size in step. A failed lookup replaces the old picture with an
 * empty one rather than leaving it up, and draw() then adds nothing.
 */
#include "engine/scene/Sprite.h"

#include "engine/platform/FileSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/DrawList.h"
#include "engine/scene/RenderServices.h"

namespace engine {

Sprite::Sprite(Engine& engine) : Node(engine) { setAnchor({0.5f, 0.5f}); }

Sprite* Sprite::create(Engine& engine, std::string_view imageFile) {
    Sprite* s = createNodeIn<Sprite>(engine);
    s->setImageFile(imageFile);
    return s;
}

Sprite* Sprite::createWithFrameName(Engine& engine, std::string_view frameName) {
    Sprite* s = createNodeIn<Sprite>(engine);
    s->setFrameName(frameName);
    return s;
}

Sprite* Sprite::createWithFrame(Engine& engine, SpriteFrame* frame) {
    Sprite* s = createNodeIn<Sprite>(engine);
    s->setFrame(frame);
    return s;
}

Sprite* Sprite::createWithTexture(Engine& engine, RefPtr<Texture> texture) {
    Sprite* s = createNodeIn<Sprite>(engine);
    // With a null texture the sprite stays as created, without a frame or a name.
    if (texture) s->show(SpriteFrame::whole(texture, texture->name()), texture->name());
    return s;
}

Sprite* Sprite::createEmpty(Engine& engine) { return createNodeIn<Sprite>(engine); }

// Callers pass a null frame to empty the sprite, which sets the size to zero. The name is
// independent of the frame and may be set without one.
void Sprite::show(RefPtr<SpriteFrame> frame, std::string name) {
    frame_ = std::move(frame);
    imageName_ = std::move(name);
    setContentSize(frame_ ? frame_->size() : Size{});
}

bool Sprite::setImageFile(std::string_view imageFile) {
    RefPtr<Texture> texture = RenderServices::of(engine()).textures().get(imageFile);
    if (!texture) {
        // The requested name is kept on failure, so imageName() still tells which picture was
        // asked for.
        show(nullptr, std::string(imageFile));
        return false;
    }
    show(SpriteFrame::whole(texture, std::string(imageFile)), std::string(imageFile));
    return true;
}

bool Sprite::setFrameName(std::string_view frameName) {
    SpriteFrame* frame = RenderServices::of(engine()).frames().frame(frameName);
    if (!frame) {
        // The lookup goes to the frame cache, so a miss is reported to the file system here, under
        // the frame's name.
        engine().files().reportMissing(frameName);
        show(nullptr, std::string(frameName));
        return false;
    }
    show(frame, std::string(frameName));
    return true;
}

void Sprite::setFrame(SpriteFrame* frame) { show(frame, frame ? frame->name() : std::string()); }

void Sprite::setTextureRect(RefPtr<Texture> texture, PixelRect rect) {
    if (!texture) {
        show(nullptr, {});
        return;
    }
    // The part is named after its texture, so sprites showing different rectangles of one texture
    // report the same imageName().
    std::string name = texture->name();
    show(SpriteFrame::create(texture, rect, name), name);
}

void Sprite::showImage(const ImageRef& image) {
    // Any kind other than Frame is treated as an image file name.
    if (image.kind == ImageRef::Kind::Frame)
        setFrameName(image.name);
    else
        setImageFile(image.name);
}

void Sprite::draw(DrawList& list, const Affine& toWorld, float opacity) {
    if (!frame_) return;
    DrawItem item = DrawItem::fromFrame(*frame_, toWorld);
    item.opacity = opacity;
    item.tint = color();
    list.add(std::move(item));
}

}  // namespace engine
