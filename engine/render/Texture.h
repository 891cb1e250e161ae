#pragma once
// An immutable premultiplied RGBA8 image shared by reference count: sprites, labels and
// sprite frames hold it, the texture cache keeps one reference of its own.

#include <cstdint>
#include <string>

#include "engine/core/Ref.h"
#include "engine/render/Image.h"

namespace engine {

class Texture : public Ref {
public:
    // Wraps an image; `name` is what the texture was loaded from (empty for generated ones).
    static RefPtr<Texture> create(Image image, std::string name = {});

    // Size in pixels, the image and its first byte.
    int width() const { return image_.width; }
    int height() const { return image_.height; }
    const Image& image() const { return image_; }
    const uint8_t* pixels() const { return image_.pixels.data(); }
    // What the texture was loaded from (empty for generated ones).
    const std::string& name() const { return name_; }
    // True when every pixel is fully opaque (drawing may then copy instead of blend).
    bool opaque() const { return opaque_; }
    // Unique for the life of the process, unlike the address, which a later texture may reuse.
    uint64_t id() const { return id_; }

private:
    Texture(Image image, std::string name);
    Image image_;
    std::string name_;
    uint64_t id_;
    bool opaque_ = false;
};

namespace renderdetail {
// Takes over the one reference a freshly constructed Ref starts with.
template <class T>
RefPtr<T> adoptRef(T* object) {
    RefPtr<T> held(object);
    object->release();
    return held;
}
}  // namespace renderdetail

}  // namespace engine
