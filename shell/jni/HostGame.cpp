/*
 * Boots the engine, its audio, trace and application from one config, then turns elapsed seconds
 * into whole frames and draws the current scene into memory or onto a GL surface. start() checks
 * the config before building and hands out a game only once its first scene is up. From then on
 * the host calls advance() and, when the picture changed, drawInto() or drawOnGl(); touches and
 * keys are queued for a later frame. Both drawing paths render the same stage, and drawWith()
 * keeps one of their renderers attached at a time. Teardown goes renderer, application, engine,
 * trace file.
 */
#include "shell/jni/HostGame.h"

#include <EGL/egl.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/media/mixer/MixerAudio.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/OutputFile.h"
#include "engine/platform/UrlOpener.h"
#include "engine/render/gles/GlesCanvas.h"
#include "engine/render/gles/GlesFramePresenter.h"
#include "engine/render/pixman/PixmanCanvas.h"
#include "engine/render/pixman/Stretch.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/SceneRenderer.h"
#include "game/app/SparkleApplication.h"
#include "game/demos/DemoCatalog.h"
#include "shell/boot/Boot.h"

namespace sparkle::jni {
namespace {

// Frames run in one call at most; a longer gap (a stall, a debugger) is dropped.
constexpr int kMaxFramesPerCall = 4;
// Elapsed times this much short of a whole frame still count as one, so a host that ticks at
// exactly the frame rate gets one frame per call despite rounding.
constexpr double kFrameSlack = 1e-4;

// Links go to the host; the url event is traced first, as every opener does.
class HostUrlOpener final : public engine::UrlOpener {
public:
    explicit HostUrlOpener(std::function<void(const std::string&)> open) : open_(std::move(open)) {}
    void open(std::string_view url) override {
        traceUrlOpened(url);
        // An empty std::function throws when called, so a host without a link callback gets the
        // trace and nothing else.
        if (open_) open_(std::string(url));
    }

private:
    std::function<void(const std::string&)> open_;
};

// Refuses an empty name and any name holding '=', a line break, a space or a tab: "promo_host"
// passes, "a=b" does not. Values are not looked at here.
bool acceptableSettingName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (c == '=' || c == '\n' || c == '\r' || c == ' ' || c == '\t') return false;
    return true;
}

}  // namespace

HostGame::HostGame() = default;

std::unique_ptr<HostGame> HostGame::start(HostGameConfig config, std::string* error) {
    // Every refusal goes through here, so the reason reaches the log even when the caller passed
    // no `error`.
    auto fail = [error](std::string why) -> std::unique_ptr<HostGame> {
        engine::log("host: %s", why.c_str());
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (config.width <= 0 || config.height <= 0) return fail("the surface size must be positive");
    // Both limits are themselves accepted. The rate is checked even when mixAudio is off, so a
    // silent game still needs one in range.
    if (config.sampleRate < engine::Mixer::kMinSampleRate || config.sampleRate > engine::Mixer::kMaxSampleRate)
        return fail("the output rate " + std::to_string(config.sampleRate) + " Hz is not one the mixer takes (" +
                    std::to_string(engine::Mixer::kMinSampleRate) + " to " +
                    std::to_string(engine::Mixer::kMaxSampleRate) + ")");
    for (const auto& [name, value] : config.settings)
        if (!acceptableSettingName(name)) return fail("a setting has no usable name: '" + name + "'");
    // A folder or an archive (the package itself); missing, incomplete or damaged, the game
    // would run blank.
    if (std::string why = engine::checkAssetPack(config.assetRoot); !why.empty()) return fail(why);

    // The constructor is private, which std::make_unique cannot reach. From here on a failed
    // return destroys the half-built game, so the destructor has to cope with members that are
    // still null.
    std::unique_ptr<HostGame> game(new HostGame);
    game->width_ = config.width;
    game->height_ = config.height;
    game->exitGame_ = std::move(config.exitGame);

    BootConfig boot;
    boot.assetRoot = config.assetRoot;
    boot.writableDir = config.writableDir;
    boot.persistent = !config.writableDir.empty();
    boot.width = config.width;
    boot.height = config.height;
    boot.commandLineSettings = std::move(config.settings);
    if (!config.tracePath.empty()) {
        game->traceFile_ = std::make_unique<engine::OutputFile>();
        if (!game->traceFile_->open(config.tracePath))
            return fail("cannot write the trace: " + game->traceFile_->error());
        // A plain pointer is enough: the destructor ends the engine before it closes the file, and
        // traceFile_ is also declared ahead of engine_.
        engine::OutputFile* file = game->traceFile_.get();
        boot.traceSink = [file](const std::string& line) {
            file->write(line);
            file->write("\n");
        };
    }
    boot.makeUrlOpener = [open = std::move(config.openUrl)](engine::Engine&) -> std::unique_ptr<engine::UrlOpener> {
        return std::make_unique<HostUrlOpener>(open);
    };
    if (config.mixAudio) {
        // The game lives on the heap, so this pointer stays good when the unique_ptr is handed to
        // the caller. The lambda keeps a share of the mixer in mixer_, which is how audioMixer()
        // can outlast the engine's audio object.
        HostGame* self = game.get();
        boot.makeAudio = [self, rate = config.sampleRate](engine::Engine& e) -> std::unique_ptr<engine::Audio> {
            auto audio = std::make_unique<engine::MixerAudio>(e.files(), rate);
            self->mixer_ = audio->mixer();
            return audio;
        };
    }
    boot.makeHost = std::move(config.makeHost);
    boot.makeHttpClient = std::move(config.makeHttpClient);
    boot.makeDownloader = std::move(config.makeDownloader);
    game->engine_ = sparkle::boot(std::move(boot));

    // One software canvas draws the frames and the game's screen captures.
    game->canvas_ = std::make_unique<engine::PixmanCanvas>(game->engine_->stage().designSize());
    // The order follows what each step uses: the canvas takes its size from the booted engine's
    // stage, the renderer draws on that canvas, and it is attached before the launch so that a
    // capture taken by the first scene has a canvas to read.
    game->renderer_ = std::make_unique<engine::SceneRenderer>(*game->canvas_);
    game->drawWith(*game->renderer_);
    game->app_ = std::make_unique<SparkleApplication>(*game->engine_);
    game->app_->addScenes(makeDemoCatalog());
    connectHost(*game->engine_, *game->app_);
    const bool launched =
        config.startScene.empty() ? game->app_->launchFinished() : game->app_->launchInto(config.startScene);
    if (!launched) return fail("the first scene could not be built" +
                               (config.startScene.empty() ? std::string() : " (" + config.startScene + ")"));
    return game;
}

// Also runs when start() fails partway, hence the null checks. The attached renderer lets go while
// the engine still exists, the application goes before the engine it was built on, and the trace
// closes last so that lines written during shutdown are kept.
HostGame::~HostGame() {
    // GL objects can only be deleted in the context that made them: a destroy from another
    // thread (the host's UI thread) or after the context went leaves them to go with it.
    if (glContext_ && eglGetCurrentContext() == glContext_) {
        if (gl_) gl_->release();
        if (glCanvas_) glCanvas_->release();
    }
    if (attached_) attached_->detach();
    app_.reset();
    engine_.reset();
    if (traceFile_ && !traceFile_->close()) engine::log("host: the trace is incomplete: %s", traceFile_->error().c_str());
}

// At most one renderer is attached to the engine; the old one is detached before the new one comes
// in. Repeated frames on the same path return at once, and attached_ tells the destructor which
// renderer to detach.
void HostGame::drawWith(engine::SceneRenderer& renderer) {
    if (attached_ == &renderer) return;
    if (attached_) attached_->detach();
    renderer.attach(*engine_);
    attached_ = &renderer;
}

engine::Application& HostGame::application() { return *app_; }

uint64_t HostGame::frameCount() const { return engine_->frameCount(); }

// Read from the stage rather than from a flag of its own, so a loop stopped by anything else
// counts as paused too.
bool HostGame::paused() const { return !engine_->stage().loopRunning(); }

bool HostGame::ended() const { return engine_->stage().ended(); }

bool HostGame::resize(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // A new or resized surface holds no picture of ours yet.
    pictureChanged_ = true;
    width_ = width;
    height_ = height;
    // touch() converts its points through the stage, so the stage must know the same surface size
    // that the drawing calls use.
    engine_->stage().setWindowSize({static_cast<float>(width), static_cast<float>(height)});
    return true;
}

int HostGame::advance(double elapsedSeconds) {
    if (paused() || ended()) {
        // Time spent in the background or after the end is not made up afterwards.
        pending_ = 0;
        return 0;
    }
    // A NaN added to pending_ would stay there and stop every later frame, and a negative time
    // would take back time already gathered; both count as zero.
    if (!std::isfinite(elapsedSeconds) || elapsedSeconds < 0) elapsedSeconds = 0;
    const double interval = engine_->stage().frameInterval();
    pending_ += elapsedSeconds;
    int frames = 0;
    // ended() and paused() are asked again before each frame because the frame just run may have
    // changed them. The slack can leave pending_ slightly below zero, which the next call evens
    // out.
    while (pending_ >= interval - kFrameSlack && frames < kMaxFramesPerCall && !ended() && !paused()) {
        engine_->frame(interval);
        pending_ -= interval;
        ++frames;
        reportExit();
    }
    // Less than one interval is kept for the next call; a whole interval or more means the frame
    // limit or a stop cut the loop short.
    if (pending_ >= interval) pending_ = 0;
    if (frames > 0) pictureChanged_ = true;
    return frames;
}

// Called after each frame. The flag is set before the callback, so the exit is reported once even
// if the callback leads back here. advance() goes on reading members afterwards, so the callback
// must not destroy the game itself.
void HostGame::reportExit() {
    if (exitReported_ || !engine_->exitRequested()) return;
    exitReported_ = true;
    if (traceFile_) traceFile_->flush();
    if (exitGame_) exitGame_(engine_->exitCode());
}

bool HostGame::drawInto(uint8_t* pixels, size_t capacity, size_t stride, std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!pixels) return fail("no memory to draw into");
    // The width is positive, so this also rules out a zero stride before the division below.
    if (stride < static_cast<size_t>(width_) * 4 || stride % 4 != 0)
        return fail("the stride is shorter than a row or not a multiple of 4");
    // The last row needs only its pixels, not a whole stride.
    const size_t row = static_cast<size_t>(width_) * 4;
    // Dividing avoids an overflow in stride times height, and testing the row first keeps the
    // subtraction from wrapping. For 3 x 2 pixels and a stride of 16, a row is 12 bytes and 28 are
    // enough: (28 - 12) / 16 = 1, the one further row needed.
    if (capacity < row || (capacity - row) / stride < static_cast<size_t>(height_ - 1))
        return fail("the memory is smaller than the frame");
    drawWith(*renderer_);
    renderer_->render(engine_->stage());
    const engine::Image* frame = canvas_->framebuffer();
    if (!frame || !engine::stretchFrame(*frame, pixels, width_, height_, stride)) return fail("the frame could not be drawn");
    // Cleared only after success, so a failed draw leaves the picture due.
    pictureChanged_ = false;
    return true;
}

// Renders the stage into the canvas's texture, then has the presenter put that texture on the
// surface at the current size. The canvas and presenter are reused without comparing contexts, so
// a replaced context must be announced through glContextLost() before the next draw.
bool HostGame::drawOnGl(std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    void* context = eglGetCurrentContext();
    if (context == EGL_NO_CONTEXT) return fail("no GL ES context is current on this thread");
    // Remembered for the destructor, which may delete GL objects only while this context is
    // current.
    glContext_ = context;
    if (!glCanvas_) {
        glCanvas_ = std::make_unique<engine::GlesCanvas>(engine_->stage().designSize());
        glRenderer_ = std::make_unique<engine::SceneRenderer>(*glCanvas_);
        gl_ = std::make_unique<engine::GlesFramePresenter>();
    }
    drawWith(*glRenderer_);
    glRenderer_->render(engine_->stage());
    const unsigned target = glCanvas_->targetTexture();
    if (target == 0) return fail("the GL ES canvas could not draw (the log says why)");
    if (!gl_->presentTexture(target, width_, height_)) return fail("GL refused the frame (the log says why)");
    pictureChanged_ = false;
    return true;
}

void HostGame::glContextLost() {
    // With no context remembered, the destructor will not try to delete objects that went with the
    // old one. The canvas and presenter objects themselves stay for the next GL frame.
    glContext_ = nullptr;
    if (gl_) gl_->contextLost();
    if (glCanvas_) glCanvas_->contextLost();
    pictureChanged_ = true;
}

// Follows one pointer through activePointer_. If pointer 0 is down, a Down from pointer 1 is
// ignored; once 0 goes up, 1 still has no effect until it sends a new Down.
void HostGame::touch(TouchAction action, int pointerId, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const engine::Vec2 point = engine_->stage().windowToDesign({x, y});
    switch (action) {
        case TouchAction::Down:
            if (activePointer_ >= 0) return;  // a second finger while the first is down
            activePointer_ = pointerId;
            engine_->queueTouch(engine::TouchPhase::Began, point);
            break;
        case TouchAction::Move:
            if (pointerId == activePointer_) engine_->queueTouch(engine::TouchPhase::Moved, point);
            break;
        case TouchAction::Up:
            if (pointerId != activePointer_) return;
            activePointer_ = -1;
            engine_->queueTouch(engine::TouchPhase::Ended, point);
            break;
        case TouchAction::Cancel:
            // The host takes the whole gesture away, whichever pointer it names.
            if (activePointer_ < 0) return;
            activePointer_ = -1;
            engine_->queueTouch(engine::TouchPhase::Cancelled, point);
            break;
    }
}

void HostGame::backKey() {
    engine_->queueKey(engine::KeyCode::Back, true);
    engine_->queueKey(engine::KeyCode::Back, false);
}

void HostGame::pause() {
    app_->enteredBackground();
    // A phone may end a process in the background without another word.
    if (traceFile_) traceFile_->flush();
}

void HostGame::resume() { app_->enteredForeground(); }

// The levels add up: 10 empties only the texture cache, 15 and above also purge decoded sounds and
// clear the fonts. The log rounds sound bytes down to whole KB, so 1536 bytes show as 1.
TrimReport HostGame::trimMemory(int level) {
    TrimReport report;
    if (level < kTrimRunningModerate) return report;
    engine::RenderServices& render = engine::RenderServices::of(*engine_);
    report.textures = render.emptyTextureCache();
    if (level >= kTrimRunningCritical) {
        report.soundBytes = engine_->audio().purgeCaches();
        render.fonts().clear();
        report.fonts = true;
    }
    engine::log("host: memory trim at level %d: %zu textures, %zu KB of decoded sounds%s", level, report.textures,
                report.soundBytes / 1024, report.fonts ? ", the font faces" : "");
    return report;
}

}  // namespace sparkle::jni
