#pragma once
// The desktop front end: an SDL2 window showing the design area stretched to it (exact fit),
// the mouse as the single touch, Escape and Backspace as the back key. Closing the window
// (or SIGTERM/SIGINT) ends the program. The frame comes from the software canvas through
// SDL's own renderer, or with drawWithGles() from the GL ES canvas in a GL ES context of the
// window, as on a phone.

#include <functional>
#include <string>

#include "shell/DesktopModule.h"

namespace engine {
class Application;
class DesktopHost;
class Engine;
class GlesCanvas;
class GlesFramePresenter;
class SceneRenderer;
}  // namespace engine

namespace sparkle {

class Window final : public DesktopWindow {
public:
    // Draws extra things over the frame (the simulated host's banner), in window pixels.
    using Overlay = std::function<void(void* sdlRenderer, int width, int height)>;

    Window(engine::Engine& engine, engine::Application& app, engine::SceneRenderer& renderer);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void drawWithGles(engine::GlesCanvas& canvas, engine::GlesFramePresenter& presenter) override;
    bool open(int width, int height, const std::string& title) override;
    void run() override;
    bool showScriptedFrame() override;
    void showDesktopHost(const engine::DesktopHost& host) override;
    void showNotices(const engine::DesktopNotices& notices, engine::FileSystem& files) override;
    // Draws what the simulated host shows: the banner strip of its reported height at the top
    // while the banner is shown, and a plainly labelled stand-in interstitial while it is up.
    static Overlay desktopHostOverlay(const engine::DesktopHost& host);

private:
    void handleEvents(bool& quit);
    void present();
    bool openGles(int width, int height, const std::string& title);
    void presentGles();

    engine::Engine& engine_;
    engine::Application& app_;
    engine::SceneRenderer& renderer_;
    void* window_ = nullptr;
    void* renderer2d_ = nullptr;
    void* texture_ = nullptr;
    engine::GlesCanvas* glesCanvas_ = nullptr;
    engine::GlesFramePresenter* presenter_ = nullptr;
    void* glContext_ = nullptr;       // SDL_GLContext
    void* overlaySurface_ = nullptr;  // SDL_Surface the overlays are drawn on (GL path)
    void* overlayRenderer_ = nullptr;
    bool mouseDown_ = false;
    bool background_ = false;
    double nextScripted_ = -1;
    Overlay hostOverlay_;
    Overlay noticesOverlay_;
    Overlay overlay_;  // both, the host's first
};

}  // namespace sparkle
