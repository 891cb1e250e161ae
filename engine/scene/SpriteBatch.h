#pragma once
// A node bound to one sheet texture whose children are sprites showing frames of that sheet.
// It draws nothing itself; its children draw as under any plain node.

#include <string>
#include <string_view>

#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace engine {

class SpriteBatch : public Node {
public:
    // A batch for the sheet image `textureFile`; `capacity` is how many sprites to expect.
    static SpriteBatch* create(Engine& engine, std::string_view textureFile, size_t capacity = 29);
    SpriteBatch(Engine& engine, std::string textureFile, size_t capacity);
    bool init() override;
    const char* typeName() const override { return "SpriteBatch"; }
    std::string imageName() const override { return textureFile_; }

    // The sheet (nullptr when it could not be loaded).
    Texture* texture() const { return texture_.get(); }
    size_t capacity() const { return capacity_; }

private:
    std::string textureFile_;
    size_t capacity_;
    RefPtr<Texture> texture_;
};

}  // namespace engine
