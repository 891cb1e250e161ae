/*
 * Builds textures, drawing ids from an atomic counter and working out opacity once, at
 * construction.
 */
#include "engine/render/Texture.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<uint64_t> nextTextureId{1};
}

Texture::Texture(Image image, std::string name)
    : image_(std::move(image)), name_(std::move(name)), id_(nextTextureId.fetch_add(1)) {
    opaque_ = !image_.empty();
    const uint8_t* p = image_.pixels.data();
    // Reads the alpha bytes (offsets 3, 7, 11...) and stops at the first that is not 255.
    for (size_t i = 3, n = image_.pixels.size(); i < n && opaque_; i += 4) opaque_ = p[i] == 255;
}

RefPtr<Texture> Texture::create(Image image, std::string name) {
    return renderdetail::adoptRef(new Texture(std::move(image), std::move(name)));
}

}  // namespace engine
