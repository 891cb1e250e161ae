#pragma once
// The desktop front end: an SDL2 window showing the design area stretched to it (exact fit),
// the mouse as the single touch, Escape and Backspace as the back key. Closing the window
// (or SIGTERM/SIGINT) ends the program.

#include <functional>
#include <string>

namespace engine {
class Application;
class DesktopHost;
class Engine;
class SceneRenderer;
}  // namespace engine

namespace sparkle {

class Window {
public:
    // Draws extra things over the frame (the simulated host's banner), in window pixels.
    using Overlay = std::function<void(void* sdlRenderer, int width, int height)>;

    Window(engine::Engine& engine, engine::Application& app, engine::SceneRenderer& renderer);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window; false (after logging why) when there is no display.
    bool open(int width, int height, const std::string& title);
    // Runs frames at the stage's interval until the window closes or the game ends the loop.
    void run();
    // After a frame the script ran: shows it and waits for its moment in real time; false
    // when the window was closed.
    bool showScriptedFrame();
    void setOverlay(Overlay overlay) { overlay_ = std::move(overlay); }
    // Draws what the simulated host shows: the banner strip of its reported height at the top
    // while the banner is shown, and a plainly labelled stand-in interstitial while it is up.
    static Overlay desktopHostOverlay(const engine::DesktopHost& host);

private:
    void handleEvents(bool& quit);
    void present();

    engine::Engine& engine_;
    engine::Application& app_;
    engine::SceneRenderer& renderer_;
    void* window_ = nullptr;
    void* renderer2d_ = nullptr;
    void* texture_ = nullptr;
    bool mouseDown_ = false;
    bool background_ = false;
    double nextScripted_ = -1;
    Overlay overlay_;
};

}  // namespace sparkle
