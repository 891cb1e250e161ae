#pragma once
// The engine's drawing caches: textures, sprite frames and fonts, bound to the engine's file
// system. One per engine, reached through the engine (RenderServices::of).

#include <memory>

#include "engine/render/FontCache.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace engine {

class Canvas;
class Engine;
class SceneRenderer;

class RenderServices {
public:
    explicit RenderServices(Engine& engine);
    ~RenderServices();
    RenderServices(const RenderServices&) = delete;
    RenderServices& operator=(const RenderServices&) = delete;

    // The engine's services (made on first use).
    static RenderServices& of(Engine& engine);

    TextureCache& textures() { return *textures_; }
    SpriteFrameCache& frames() { return *frames_; }
    FontCache& fonts() { return *fonts_; }

    // "Empty the texture cache": drops every texture no live node (or frame) still holds.
    size_t emptyTextureCache() { return textures_->purgeUnused(); }

    // A small soft white dot, the texture of particles whose file names none.
    RefPtr<Texture> softDot();

    // The renderer that draws frames for the window or the runner (nullptr when none is
    // attached); screen captures are taken from its canvas.
    SceneRenderer* renderer() const { return renderer_; }
    void setRenderer(SceneRenderer* renderer) { renderer_ = renderer; }
    // Whether a screen capture waits for the next drawn frame (set by the capture service).
    bool captureWaiting() const { return captureWaiting_; }
    void setCaptureWaiting(bool waiting) { captureWaiting_ = waiting; }

private:
    std::unique_ptr<TextureCache> textures_;
    std::unique_ptr<SpriteFrameCache> frames_;
    std::unique_ptr<FontCache> fonts_;
    RefPtr<Texture> softDot_;
    SceneRenderer* renderer_ = nullptr;
    bool captureWaiting_ = false;
};

}  // namespace engine
