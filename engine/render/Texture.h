#pragma once
// An immutable premultiplied RGBA8 image shared by reference count: sprites, labels and
// sprite frames hold it, the texture cache keeps one reference of its own. A texture may be
// made before its pixels are decoded: its size is known at once, and the first look at its
// pixels (a draw) waits for them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Ref.h"
#include "engine/render/Image.h"

namespace engine {

class PendingImage;

class Texture : public Ref {
public:
    // Called, on the thread that looked at the pixels, when a texture's file turns out not
    // to decode; the texture is then transparent.
    using DecodeFailure = std::function<void(const std::string& why)>;

    // Wraps an image; `name` is what the texture was loaded from (empty for generated ones).
    static RefPtr<Texture> create(Image image, std::string name = {});
    // A texture of the given size whose pixels come from `pending`.
    static RefPtr<Texture> createPending(int width, int height, std::shared_ptr<PendingImage> pending,
                                         std::string name, DecodeFailure onFailure = {});
    ~Texture() override;

    // Size in pixels (known before the pixels are), the image and its first byte.
    int width() const { return width_; }
    int height() const { return height_; }
    const Image& image() const {
        settle();
        return image_;
    }
    const uint8_t* pixels() const {
        settle();
        return image_.pixels.data();
    }
    // What the texture was loaded from (empty for generated ones).
    const std::string& name() const { return name_; }
    // True when every pixel is fully opaque (drawing may then copy instead of blend).
    bool opaque() const {
        settle();
        return opaque_;
    }
    // Whether the pixels are at hand now (looking at them would not wait).
    bool decoded() const;
    // Unique for the life of the process, unlike the address, which a later texture may reuse.
    uint64_t id() const { return id_; }

private:
    Texture(Image image, std::string name);
    Texture(int width, int height, std::shared_ptr<PendingImage> pending, std::string name, DecodeFailure onFailure);
    void settle() const {
        if (!settled_.load(std::memory_order_acquire)) takePixels();
    }
    void takePixels() const;

    // The pixels and what is known of them once they are in; written once, by takePixels.
    mutable Image image_;
    mutable bool opaque_ = false;
    mutable std::shared_ptr<PendingImage> pending_;
    mutable DecodeFailure onFailure_;
    mutable std::atomic<bool> settled_{true};
    int width_ = 0;
    int height_ = 0;
    std::string name_;
    uint64_t id_;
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
