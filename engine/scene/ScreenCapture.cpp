#include "engine/scene/ScreenCapture.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/CaptureWriter.h"
#include "engine/render/Canvas.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Node.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRenderer.h"

namespace engine {

namespace {

// A copy of what the canvas holds now; nothing when it holds no picture.
std::shared_ptr<const Image> snapshot(const Canvas& canvas) {
    const Image* frame = canvas.framebuffer();
    if (!frame) return nullptr;
    return std::make_shared<const Image>(*frame);
}

}  // namespace

ScreenCapture::ScreenCapture(Engine& engine)
    : engine_(engine), alive_(std::make_shared<bool>(true)) {}

ScreenCapture::~ScreenCapture() {
    *alive_ = false;
    writer_.reset();
}

ScreenCapture& ScreenCapture::of(Engine& engine) { return engine.service<ScreenCapture>(); }

void ScreenCapture::capture(std::string_view file, Completion done) { capture(file, std::move(done), Options()); }

void ScreenCapture::capture(std::string_view file, Completion done, const Options& options) {
    Request request{std::string(file), std::move(done), WeakRef<Node>(options.fullSize)};
    if (!engine_.service<RenderServices>().renderer()) {
        log("screen capture %s failed: nothing draws the screen", request.file.c_str());
        save(nullptr, request);
        return;
    }
    waiting_.push_back(std::move(request));
    engine_.service<RenderServices>().setCaptureWaiting(true);
    // A runner that draws only now and then still serves the capture: if no frame was
    // drawn by the start of the next frame, draw one then, from the same state.
    engine_.tasks().post([this, alive = alive_] {
        if (!*alive || waiting_.empty()) return;
        if (SceneRenderer* r = engine_.service<RenderServices>().renderer()) r->render(engine_.stage());
    });
}

void ScreenCapture::captureCanvas(const Canvas& canvas, std::string_view file, Completion done) {
    save(snapshot(canvas), Request{std::string(file), std::move(done), {}});
}

void ScreenCapture::frameDrawn(SceneRenderer& renderer, Stage& stage) {
    if (waiting_.empty()) return;
    std::vector<Request> now;
    now.swap(waiting_);
    engine_.service<RenderServices>().setCaptureWaiting(false);
    // The canvas holds the frame as the screen shows it until a capture draws it otherwise.
    bool asShown = true;
    for (const Request& r : now) {
        Node* node = r.fullSize.get();
        if (node && (node->scaleX() != 1 || node->scaleY() != 1)) {
            const float sx = node->scaleX(), sy = node->scaleY();
            node->setScale(1, 1);
            renderer.renderTree(stage.sceneToDraw(), stage.fadeAmount());
            node->setScale(sx, sy);
            asShown = false;
        } else if (!asShown) {
            renderer.renderTree(stage.sceneToDraw(), stage.fadeAmount());
            asShown = true;
        }
        save(snapshot(renderer.canvas()), r);
    }
    // Whatever presents the canvas next shows the screen's frame, not the capture's.
    if (!asShown) renderer.renderTree(stage.sceneToDraw(), stage.fadeAmount());
}

void ScreenCapture::waitIdle() {
    if (writer_) writer_->waitIdle();
}

const ScreenCapture::Outcome* ScreenCapture::lastOutcome(std::string_view file) const {
    auto found = outcomes_.find(pathOf(file));
    return found == outcomes_.end() ? nullptr : &found->second;
}

void ScreenCapture::setFileWriter(FileWriter write) {
    // The current writer finishes its files first; the next capture starts a new one.
    writer_.reset();
    write_ = std::move(write);
}

std::string ScreenCapture::pathOf(std::string_view file) const {
    std::string path(file);
    if (path.empty() || path.front() != '/') path = engine_.files().writablePath(path);
    return path;
}

void ScreenCapture::save(std::shared_ptr<const Image> frame, const Request& request) {
    const std::string path = pathOf(request.file);
    if (!frame || frame->empty()) {
        if (frame) log("screen capture %s failed: the canvas holds no picture", request.file.c_str());
        // Still reported at the next frame, like a finished write.
        engine_.tasks().post([this, alive = alive_, request, path] {
            if (*alive) finish(false, request.file, path, request.done, nullptr);
        });
        return;
    }
    // The writer's thread starts with the first capture.
    if (!writer_) writer_ = std::make_unique<CaptureWriter>(engine_.tasks(), write_);
    writer_->save(frame, path, [this, alive = alive_, request, frame](bool ok, const std::string& written) {
        if (*alive) finish(ok, request.file, written, request.done, frame);
    });
}

void ScreenCapture::finish(bool ok, const std::string& file, const std::string& path, const Completion& done,
                           std::shared_ptr<const Image> picture) {
    // A sprite made from the file afterwards must show the new picture, not a cached one.
    if (ok) engine_.service<RenderServices>().textures().forget(path);
    if (!ok) log("screen capture %s failed", file.c_str());
    outcomes_[path] = Outcome{ok, ok ? nullptr : std::move(picture)};
    engine_.trace().emit(TraceEvent("capture").str("file", file).boolean("ok", ok));
    if (done) done(ok, path);
}

}  // namespace engine
