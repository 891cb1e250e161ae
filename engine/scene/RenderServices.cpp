/*
 * Builds the caches over one engine's file system and generates a dot texture on demand. The frame
 * cache's initialiser dereferences textures_, so textures_ has to stay declared before frames_ in
 * the class.
 */
#include "engine/scene/RenderServices.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/FileSystem.h"
#include "engine/runtime/Engine.h"

namespace engine {

RenderServices::RenderServices(Engine& engine)
    : textures_(std::make_unique<TextureCache>(engine.files())),
      frames_(std::make_unique<SpriteFrameCache>(*textures_)),
      fonts_(std::make_unique<FontCache>(engine.files())) {}

RenderServices::~RenderServices() {
    // Frames hold textures; drop them first.
    frames_.reset();
}

RenderServices& RenderServices::of(Engine& engine) { return engine.service<RenderServices>(); }

RefPtr<Texture> RenderServices::softDot() {
    // The dot is computed once; later calls share the same texture.
    if (softDot_) return softDot_;
    constexpr int kSize = 32;
    Image image = Image::blank(kSize, kSize);
    // Distances run from 15.5, the middle of the 32 pixel grid, in units of 16 pixels. The corner
    // (0, 0) lies about 1.37 units away, and the clamp turns its negative 1 - d into 0.
    const float centre = (kSize - 1) / 2.0f;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            float d = std::hypot(x - centre, y - centre) / (kSize / 2.0f);
            float a = std::clamp(1.0f - d, 0.0f, 1.0f);
            a = a * a * (3 - 2 * a);  // smooth falloff to the rim
            auto v = static_cast<uint8_t>(std::lround(a * 255));
            uint8_t* p = image.row(y) + x * 4;
            p[0] = p[1] = p[2] = p[3] = v;  // premultiplied white
        }
    }
    softDot_ = Texture::create(std::move(image), "<soft dot>");
    return softDot_;
}

}  // namespace engine
