/*
 * Shows the engine's stage in an SDL window and passes mouse, key and window events back to the
 * engine and application. open takes one of two ways to the screen: a CPU framebuffer copied into
 * an SDL texture, or, when drawWithGles was called first, a GL ES context; after that present
 * follows whichever exists. run steps the engine itself at fixed intervals, while
 * showScriptedFrame only shows and paces a frame stepped elsewhere. Both poll events first, and
 * overlays go on top of the frame in window pixels. When open fails halfway, the destructor
 * releases what was made.
 */
#include "shell/Window.h"

#include "shell/NoticeOverlay.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/render/Canvas.h"
#include "engine/render/Image.h"
#include "engine/render/gles/GlesCanvas.h"
#include "engine/render/gles/GlesFramePresenter.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/SceneRenderer.h"

namespace sparkle {

using engine::log;

namespace {

// A 5 x 7 capital-letter font, just enough for the simulated host's labels.
struct Glyph {
    char c;
    // Top row first; bit 0x10 is the left column and 0x01 the right one, as drawLabel reads them.
    uint8_t rows[7];
};
// Holds just the characters the two labels below use; a label with another one needs its glyph
// added here, or shows a gap.
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
};

// Draws `text` centred on (cx, cy) with square pixels of `unit`; unknown characters are gaps.
void drawLabel(SDL_Renderer* r, const char* text, int cx, int cy, int unit) {
    const int n = static_cast<int>(SDL_strlen(text));
    // Each character takes 6 units, 5 dots and a blank column, and the last needs no blank. 18
    // characters at unit 2 are (18 * 6 - 1) * 2 = 214 pixels wide, so the text starts 107 left of
    // cx.
    int x = cx - (n * 6 - 1) * unit / 2;
    const int y = cy - 7 * unit / 2;
    for (const char* p = text; *p; ++p, x += 6 * unit) {
        for (const Glyph& g : kGlyphs) {
            if (g.c != *p) continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g.rows[row] & (0x10 >> col)) {
                        SDL_Rect dot{x + col * unit, y + row * unit, unit, unit};
                        SDL_RenderFillRect(r, &dot);
                    }
        }
    }
}

}  // namespace

void Window::showDesktopHost(const engine::DesktopHost& host) {
    hostOverlay_ = desktopHostOverlay(host);
    // The combined overlay is built again from both parts whenever either is set, so
    // showDesktopHost and showNotices may come in any order.
    overlay_ = bothOverlays(hostOverlay_, noticesOverlay_);
}

void Window::showNotices(const engine::DesktopNotices& notices, engine::FileSystem& files) {
    noticesOverlay_ = noticeOverlay(notices, files);
    overlay_ = bothOverlays(hostOverlay_, noticesOverlay_);
}

Window::Overlay Window::desktopHostOverlay(const engine::DesktopHost& host) {
    // The lambda holds the host by reference and asks it at each draw, so the picture follows its
    // state, and the host must outlive this overlay.
    return [&host](void* sdlRenderer, int w, int h) {
        auto* r = static_cast<SDL_Renderer*>(sdlRenderer);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        if (host.bannerShown() && host.bannerHeight() > 0) {
            const int bh = std::min(host.bannerHeight(), h);
            SDL_Rect strip{0, 0, w, bh};
            SDL_SetRenderDrawColor(r, 250, 236, 120, 255);
            SDL_RenderFillRect(r, &strip);
            SDL_SetRenderDrawColor(r, 120, 90, 20, 255);
            SDL_RenderDrawRect(r, &strip);
            // The smaller of the two limits keeps the label inside the strip: with bh = 100 and w
            // = 640 they are 8 and 4, so unit is 4 and the 107-unit label is 428 pixels wide. In
            // tiny windows unit stays at 1.
            drawLabel(r, "STAND-IN BANNER AD", w / 2, bh / 2, std::max(1, std::min(bh / 12, w / 140)));
        }
        // Drawn after the banner, so it covers it, though alpha 240 lets a little of what is
        // beneath show through.
        if (host.interstitialShowing()) {
            SDL_Rect all{0, 0, w, h};
            SDL_SetRenderDrawColor(r, 24, 28, 48, 240);
            SDL_RenderFillRect(r, &all);
            SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
            const int unit = std::max(1, w / 170);
            drawLabel(r, "STAND-IN INTERSTITIAL AD", w / 2, h / 2, unit);
        }
    };
}

Window::Window(engine::Engine& engine, engine::Application& app, engine::SceneRenderer& renderer)
    : engine_(engine), app_(app), renderer_(renderer) {}

Window::~Window() {
    if (glContext_) {
        // The GL objects go first, while their context is current.
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), glContext_);
        // Canvas and presenter are borrowed through drawWithGles: their GL objects are released
        // here, but they are not deleted, and they must still exist at this point.
        glesCanvas_->release();
        presenter_->release();
        SDL_GL_DeleteContext(glContext_);
    }
    // Each renderer goes before the surface or window it draws into, and the texture before its
    // renderer, since SDL frees a renderer's textures with it.
    if (overlayRenderer_) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(overlayRenderer_));
    if (overlaySurface_) SDL_FreeSurface(static_cast<SDL_Surface*>(overlaySurface_));
    if (texture_) SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
    if (renderer2d_) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(renderer2d_));
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    // Pairs with the init in open. When the window could not be created, open has already quit the
    // subsystem, and window_ is then null.
    if (window_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::drawWithGles(engine::GlesCanvas& canvas, engine::GlesFramePresenter& presenter) {
    glesCanvas_ = &canvas;
    presenter_ = &presenter;
}

bool Window::open(int width, int height, const std::string& title) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("cannot open a window: %s", SDL_GetError());
        return false;
    }
    if (glesCanvas_) return openGles(width, height, title);
    SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_RESIZABLE);
    if (!w) {
        log("cannot open a window: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    window_ = w;
    // SDL reads this hint when a texture is created, so it is set before that.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The frame is composed on the CPU already; the window only stretches it. SDL's own
    // software renderer does that without bringing up OpenGL, which costs about 90 ms before
    // the first frame where GL is itself software (Xvfb, remote desktops). SDL_RENDER_DRIVER
    // and SDL_FRAMEBUFFER_ACCELERATION in the environment still choose otherwise.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    if (!r) {
        log("cannot draw into the window: %s", SDL_GetError());
        return false;
    }
    renderer2d_ = r;
    // Framebuffer bytes are R, G, B, A in memory.
    texture_ = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                 static_cast<int>(engine_.stage().designSize().width),
                                 static_cast<int>(engine_.stage().designSize().height));
    if (!texture_) {
        log("cannot make the window's texture: %s", SDL_GetError());
        return false;
    }
    engine_.stage().setWindowSize({static_cast<float>(width), static_cast<float>(height)});
    return true;
}

bool Window::openGles(int width, int height, const std::string& title) {
    // As the offscreen context does: no shader cache under the user's home from Mesa's
    // drivers unless the environment asks for one.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    // SDL applies these attributes when it creates the window and the context, so they come first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
    if (!w) {
        log("cannot open a GL ES window: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    window_ = w;
    SDL_GLContext context = SDL_GL_CreateContext(w);
    if (!context) {
        log("cannot make a GL ES 2 context for the window: %s", SDL_GetError());
        return false;
    }
    glContext_ = context;
    SDL_GL_SetSwapInterval(1);  // where the driver refuses, frames are still paced by the loop
    engine_.stage().setWindowSize({static_cast<float>(width), static_cast<float>(height)});
    return true;
}

void Window::presentGles() {
    auto* w = static_cast<SDL_Window*>(window_);
    renderer_.render(engine_.stage());
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(w, &width, &height);
    presenter_->presentTexture(glesCanvas_->targetTexture(), width, height);
    if (overlay_ && width > 0 && height > 0) {
        // The overlays draw through SDL's software renderer onto a transparent picture of the
        // window's size, which goes over the frame (blending onto transparent leaves it
        // premultiplied).
        auto* surface = static_cast<SDL_Surface*>(overlaySurface_);
        if (!surface || surface->w != width || surface->h != height) {
            if (overlayRenderer_) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(overlayRenderer_));
            if (surface) SDL_FreeSurface(surface);
            // Cleared so that a failed surface or renderer below leaves null, not a freed pointer
            // the destructor would free again. The frame is then shown without overlays.
            overlayRenderer_ = nullptr;
            surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
            overlaySurface_ = surface;
            if (surface) overlayRenderer_ = SDL_CreateSoftwareRenderer(surface);
        }
        if (surface && overlayRenderer_) {
            auto* r = static_cast<SDL_Renderer*>(overlayRenderer_);
            // The surface keeps the last frame's drawing, so it is wiped to transparent first.
            SDL_FillRect(surface, nullptr, 0);
            overlay_(r, width, height);
            // SDL may hold draw calls back until present, so the pixels are read only after it.
            SDL_RenderPresent(r);
            engine::Image picture;
            picture.width = width;
            picture.height = height;
            picture.pixels.resize(picture.stride() * static_cast<size_t>(height));
            bool any = false;
            for (int y = 0; y < height; ++y) {
                const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
                std::copy_n(row, picture.stride(), picture.row(y));
                // Looks at the alpha bytes, 3, 7, 11 and so on, until one is not zero. When the
                // whole picture is transparent, presentOverlay is skipped.
                for (size_t x = 3; !any && x < picture.stride(); x += 4) any = row[x] != 0;
            }
            if (any) presenter_->presentOverlay(picture, width, height);
        }
    }
    SDL_GL_SwapWindow(w);
}

void Window::handleEvents(bool& quit) {
    SDL_Event ev;
    engine::Stage& stage = engine_.stage();
    auto design = [&](int x, int y) {
        return stage.windowToDesign({static_cast<float>(x), static_cast<float>(y)});
    };
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT:
                quit = true;
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    stage.setWindowSize({static_cast<float>(ev.window.data1), static_cast<float>(ev.window.data2)});
                } else if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED && !background_) {
                    // background_ makes the two calls alternate, so a repeated minimize or a
                    // restore without a minimize reports nothing.
                    background_ = true;
                    app_.enteredBackground();
                } else if (ev.window.event == SDL_WINDOWEVENT_RESTORED && background_) {
                    background_ = false;
                    app_.enteredForeground();
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                // mouseDown_ makes the left button one finger: moves count only between press and
                // release, and an Ended follows a Began.
                if (ev.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                    mouseDown_ = true;
                    engine_.queueTouch(engine::TouchPhase::Began, design(ev.button.x, ev.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                if (mouseDown_) engine_.queueTouch(engine::TouchPhase::Moved, design(ev.motion.x, ev.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                    mouseDown_ = false;
                    engine_.queueTouch(engine::TouchPhase::Ended, design(ev.button.x, ev.button.y));
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                SDL_Keycode k = ev.key.keysym.sym;
                if (ev.key.repeat) break;
                if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK) {
                    engine::KeyCode code = k == SDLK_ESCAPE      ? engine::KeyCode::Escape
                                           : k == SDLK_BACKSPACE ? engine::KeyCode::Backspace
                                                                 : engine::KeyCode::Back;
                    engine_.queueKey(code, ev.type == SDL_KEYDOWN);
                }
                break;
            }
            default:
                break;
        }
    }
}

void Window::present() {
    if (glContext_) {
        presentGles();
        return;
    }
    auto* r = static_cast<SDL_Renderer*>(renderer2d_);
    auto* tex = static_cast<SDL_Texture*>(texture_);
    renderer_.render(engine_.stage());
    // Without a framebuffer the texture keeps its last picture, which is drawn again.
    if (const engine::Image* fb = renderer_.canvas().framebuffer()) {
        SDL_UpdateTexture(tex, nullptr, fb->pixels.data(), static_cast<int>(fb->stride()));
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, tex, nullptr, nullptr);  // exact fit: the whole window
    if (overlay_) overlay_(r, w, h);
    SDL_RenderPresent(r);
}

bool Window::showScriptedFrame() {
    engine::RealClock clock;
    bool quit = false;
    handleEvents(quit);
    if (quit) return false;
    present();
    double interval = engine_.stage().frameInterval();
    double now = clock.now();
    // A negative value means no frame has been timed yet. More than 4 intervals late, about 67 ms
    // at 1/60 s, the schedule starts again from now instead of rushing frames to catch up.
    if (nextScripted_ < 0 || now - nextScripted_ > 4 * interval) nextScripted_ = now;
    // Adds to the due time, not to now, so small delays do not pile up: due at 100 ms and shown at
    // 103, the next frame is still due at 116.7 with 1/60 s.
    nextScripted_ += interval;
    double wait = nextScripted_ - clock.now();
    if (wait > 0.001) SDL_Delay(static_cast<Uint32>(wait * 1000));
    return true;
}

void Window::run() {
    engine::RealClock clock;
    double interval = engine_.stage().frameInterval();
    double next = clock.now();
    bool quit = false;
    while (!quit && !engine_.stage().ended()) {
        handleEvents(quit);
        if (quit) break;
        double now = clock.now();
        if (!engine_.stage().loopRunning()) {
            SDL_Delay(50);
            // Paused time is not owed, so frames do not rush when the loop runs again.
            next = now;
            continue;
        }
        // Fixed steps; after a stall run at most a few frames to catch up.
        int steps = 0;
        // At 1/60 s and 40 ms past next, 3 steps run, for 0, 16.7 and 33.3 ms, and next ends up 10
        // ms ahead.
        while (now >= next && steps < 4) {
            engine_.frame(interval);
            next += interval;
            ++steps;
        }
        // After a 500 ms stall at 1/60 s the 4 steps cover 67 ms, and the remaining 433 are
        // dropped.
        if (now - next > 4 * interval) next = now;
        // One picture however many steps ran, and none when no step was due.
        if (steps > 0) present();
        double wait = next - clock.now();
        // The cap of 50 ms keeps events handled often when the interval is long.
        if (wait > 0.001) SDL_Delay(static_cast<Uint32>(std::min(wait, 0.05) * 1000));
    }
}

}  // namespace sparkle
