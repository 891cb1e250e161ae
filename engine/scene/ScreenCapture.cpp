#include "engine/scene/ScreenCapture.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/CaptureWriter.h"
#include "engine/render/Canvas.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/SceneRenderer.h"

namespace engine {

ScreenCapture::ScreenCapture(Engine& engine)
    : engine_(engine), alive_(std::make_shared<bool>(true)) {}

ScreenCapture::~ScreenCapture() {
    *alive_ = false;
    writer_.reset();
}

ScreenCapture& ScreenCapture::get() { return Engine::get().service<ScreenCapture>(); }

void ScreenCapture::capture(std::string_view file, Completion done) {
    Request request{std::string(file), std::move(done)};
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
    save(canvas.framebuffer(), Request{std::string(file), std::move(done)});
}

void ScreenCapture::frameDrawn(const Canvas& canvas) {
    if (waiting_.empty()) return;
    std::vector<Request> now;
    now.swap(waiting_);
    engine_.service<RenderServices>().setCaptureWaiting(false);
    for (const Request& r : now) save(canvas.framebuffer(), r);
}

void ScreenCapture::waitIdle() {
    if (writer_) writer_->waitIdle();
}

void ScreenCapture::save(const Image* frame, const Request& request) {
    std::string path = request.file;
    if (path.empty() || path.front() != '/') path = engine_.files().writablePath(request.file);
    if (!frame || frame->empty()) {
        if (frame) log("screen capture %s failed: the canvas holds no picture", request.file.c_str());
        // Still reported at the next frame, like a finished write.
        engine_.tasks().post([this, alive = alive_, request, path] {
            if (*alive) finish(false, request.file, path, request.done);
        });
        return;
    }
    // The writer's thread starts with the first capture.
    if (!writer_) writer_ = std::make_unique<CaptureWriter>(engine_.tasks());
    writer_->save(*frame, path, [this, alive = alive_, request](bool ok, const std::string& written) {
        if (*alive) finish(ok, request.file, written, request.done);
    });
}

void ScreenCapture::finish(bool ok, const std::string& file, const std::string& path, const Completion& done) {
    // A sprite made from the file afterwards must show the new picture, not a cached one.
    if (ok) engine_.service<RenderServices>().textures().forget(path);
    if (!ok) log("screen capture %s failed", file.c_str());
    engine_.trace().emit(TraceEvent("capture").str("file", file).boolean("ok", ok));
    if (done) done(ok, path);
}

}  // namespace engine
