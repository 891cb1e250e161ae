#pragma once
// A node showing one picture: a whole image file (an asset name, or an absolute path such as
// a file of the writable directory) or a named frame of a loaded sprite sheet. Its content
// size is the picture's size; a picture that cannot be found leaves an empty sprite of
// size 0 (the file system reports it missing).

#include <string>
#include <string_view>

#include "engine/render/SpriteFrame.h"
#include "engine/scene/Node.h"

namespace engine {

class Sprite : public Node {
public:
    // A sprite showing an image file; empty when it cannot be loaded.
    static Sprite* create(Engine& engine, std::string_view imageFile);
    // A sprite showing a frame of the sprite-frame cache; empty when there is no such frame.
    static Sprite* createWithFrameName(Engine& engine, std::string_view frameName);
    // A sprite showing a frame already at hand (nullptr: empty).
    static Sprite* createWithFrame(Engine& engine, SpriteFrame* frame);
    // A sprite showing a whole texture.
    static Sprite* createWithTexture(Engine& engine, RefPtr<Texture> texture);
    // A sprite that shows nothing yet.
    static Sprite* createEmpty(Engine& engine);

    explicit Sprite(Engine& engine);
    const char* typeName() const override { return "Sprite"; }
    std::string imageName() const override { return imageName_; }
    void draw(DrawList& list, const Affine& toWorld, float opacity) override;
    void showImage(const ImageRef& image) override;

    // Replaces the picture with an image file; false (and an empty sprite) when missing.
    bool setImageFile(std::string_view imageFile);
    // Replaces the picture with a cached frame; false (and an empty sprite) when missing.
    bool setFrameName(std::string_view frameName);
    // Replaces the picture with a frame (nullptr: empty); the content size follows.
    void setFrame(SpriteFrame* frame);
    // Shows a part of a texture (pixel rectangle, origin top left), as image tiles do.
    void setTextureRect(RefPtr<Texture> texture, PixelRect rect);

    SpriteFrame* frame() const { return frame_.get(); }
    Texture* texture() const { return frame_ ? frame_->texture() : nullptr; }
    bool empty() const { return !frame_; }

private:
    void show(RefPtr<SpriteFrame> frame, std::string name);

    RefPtr<SpriteFrame> frame_;
    std::string imageName_;
};

}  // namespace engine
