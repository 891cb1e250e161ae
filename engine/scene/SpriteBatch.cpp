#include "engine/scene/SpriteBatch.h"

#include "engine/scene/RenderServices.h"

namespace engine {

SpriteBatch* SpriteBatch::create(Engine& engine, std::string_view textureFile, size_t capacity) {
    return createNodeIn<SpriteBatch>(engine, std::string(textureFile), capacity);
}

SpriteBatch::SpriteBatch(Engine& engine, std::string textureFile, size_t capacity)
    : Node(engine), textureFile_(std::move(textureFile)), capacity_(capacity) {}

bool SpriteBatch::init() {
    // A missing sheet is reported by the cache; the batch still holds its children.
    texture_ = RenderServices::of(engine()).textures().get(textureFile_);
    return true;
}

}  // namespace engine
