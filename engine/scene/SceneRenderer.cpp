/*
 * Gathers a node tree's draw items into one list, then filters that list into the canvas, so list_
 * and stats_ describe the latest renderTree() call, a capture's redraw included. render() then
 * hands the finished frame to ScreenCapture, which redraws through renderTree() and not render(),
 * so serving captures does not recurse. The engine is held as pointer plus generation, checked
 * before detach() or render() reaches through it.
 */
#include "engine/scene/SceneRenderer.h"

#include <algorithm>

#include "engine/render/Canvas.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Node.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ScreenCapture.h"

namespace engine {

SceneRenderer::SceneRenderer(Canvas& canvas) : canvas_(canvas) {}

SceneRenderer::~SceneRenderer() { detach(); }

void SceneRenderer::attach(Engine& engine) {
    detach();
    engine_ = &engine;
    engineGeneration_ = engine.handle().generation;
    RenderServices::of(engine).setRenderer(this);
    attached_ = true;
}

void SceneRenderer::detach() {
    if (!attached_) return;
    attached_ = false;
    // Another renderer may have attached to this engine since; its registration must stay.
    if (Engine::alive({engine_, engineGeneration_}) && RenderServices::of(*engine_).renderer() == this)
        RenderServices::of(*engine_).setRenderer(nullptr);
}

bool SceneRenderer::invisible(const DrawItem& item, Size area) {
    if (!item.texture || item.source.width <= 0 || item.source.height <= 0) return true;
    float alpha = item.opacity * std::clamp(item.color.a, 0.0f, 1.0f);
    // The negated test also drops a NaN opacity, which alpha <= 0 would let through.
    if (!(alpha > 0)) return true;
    Rect bounds = item.transform.applyToRect(
        Rect(0, 0, static_cast<float>(item.source.width), static_cast<float>(item.source.height)));
    if (!(bounds.size.width > 0) || !(bounds.size.height > 0)) return true;
    // Touching an edge counts as outside: with a width of 480, minX 480 is dropped and 479.5 is
    // drawn.
    return bounds.maxX() <= 0 || bounds.maxY() <= 0 || bounds.minX() >= area.width ||
           bounds.minY() >= area.height;
}

void SceneRenderer::renderTree(Node* root, float fade) {
    list_.clear();
    stats_ = {};
    canvas_.beginFrame(Color4F{0, 0, 0, 1});
    if (root) {
        root->visitInDrawOrder([this](Node* node, const Affine& world, float opacity) {
            ++stats_.nodes;
            node->draw(list_, world, opacity);
        });
    }
    for (const DrawItem& item : list_.items()) {
        if (invisible(item, canvas_.designSize())) {
            ++stats_.skipped;
            continue;
        }
        canvas_.draw(item);
        ++stats_.drawn;
    }
    // Drawn after the items and before endFrame(), so the fade darkens them all and shows in
    // captures.
    if (fade > 0) canvas_.drawBlackOverlay(std::min(fade, 1.0f));
    canvas_.endFrame();
}

void SceneRenderer::render(Stage& stage) {
    renderTree(stage.sceneToDraw(), stage.fadeAmount());
    if (Engine::alive({engine_, engineGeneration_}) && RenderServices::of(*engine_).captureWaiting())
        ScreenCapture::of(*engine_).frameDrawn(*this, stage);
}

}  // namespace engine
