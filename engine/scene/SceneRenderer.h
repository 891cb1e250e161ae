#pragma once
// Draws the stage into a canvas: black, then the scene to show walked in drawing order (each
// node adds its own items), then the black overlay of a fade. Items that are fully
// transparent or wholly off screen are dropped before they reach the canvas.

#include <cstddef>
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/scene/DrawList.h"

namespace engine {

class Canvas;
class Engine;
class Node;
class Stage;

class SceneRenderer {
public:
    explicit SceneRenderer(Canvas& canvas);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Makes this the engine's renderer, whose canvas the engine's screen captures read.
    void attach(Engine& engine);
    void detach();

    // Draws one frame of the stage; pending screen captures are taken from the result.
    void render(Stage& stage);
    // Draws a tree (a scene, or any node as a root) with a black overlay of `fade` (0..1).
    void renderTree(Node* root, float fade = 0);

    Canvas& canvas() { return canvas_; }
    // The items of the last frame, before filtering.
    const DrawList& drawList() const { return list_; }

    struct Stats {
        size_t nodes = 0;    // nodes visited
        size_t drawn = 0;    // items handed to the canvas
        size_t skipped = 0;  // items dropped (transparent, off screen or without texture)
    };
    const Stats& stats() const { return stats_; }

    // Whether an item would leave no mark on a design area of that size.
    static bool invisible(const DrawItem& item, Size area);

private:
    Canvas& canvas_;
    Engine* engine_ = nullptr;  // the engine attached to (kept after detach for its captures)
    uint64_t engineGeneration_ = 0;  // with engine_, names that engine (see EngineHandle)
    DrawList list_;
    Stats stats_;
    bool attached_ = false;
};

}  // namespace engine
