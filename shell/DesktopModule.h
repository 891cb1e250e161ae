#pragma once
// The desktop front end lives in a module of its own, libsparkle_desktop.so beside the
// program, which only the window loads: SDL2, SDL2_mixer and the desktop libraries they pull
// in (X11, Wayland, PulseAudio, FluidSynth...) stay out of headless runs, which then start in
// about half the time.

#include <memory>
#include <string>

namespace engine {
class Application;
class Audio;
class DesktopHost;
class DesktopNotices;
class Engine;
class FileSystem;
class GlesCanvas;
class GlesFramePresenter;
class SceneRenderer;
}  // namespace engine

namespace sparkle {

// The window, as the program drives it.
class DesktopWindow {
public:
    virtual ~DesktopWindow() = default;
    // Before open(): draw the frames with the GL ES canvas (the renderer's) in a GL ES context
    // of the window, stretched over it by `presenter`, instead of the software canvas's frame.
    virtual void drawWithGles(engine::GlesCanvas& canvas, engine::GlesFramePresenter& presenter) = 0;
    // Opens the window; false (after logging why) when there is no display.
    virtual bool open(int width, int height, const std::string& title) = 0;
    // Runs frames at the stage's interval until the window closes or the game ends the loop.
    virtual void run() = 0;
    // After a frame the script ran: shows it and waits for its moment in real time; false
    // when the window was closed.
    virtual bool showScriptedFrame() = 0;
    // Draws what the simulated host shows (its banner strip, its stand-in interstitial).
    virtual void showDesktopHost(const engine::DesktopHost& host) = 0;
    // Draws the desktop's notices (links it would open, saved photos) over the frame.
    virtual void showNotices(const engine::DesktopNotices& notices, engine::FileSystem& files) = 0;
};

// What the module offers.
struct DesktopModule {
    std::unique_ptr<DesktopWindow> (*makeWindow)(engine::Engine& engine, engine::Application& app,
                                                 engine::SceneRenderer& renderer);
    // The audio device's player; nullptr (logged with the reason) when there is no device.
    std::unique_ptr<engine::Audio> (*openAudio)(engine::FileSystem& files);
};

// Loads the module from the program's folder (once; later calls return the same); nullptr,
// and `error` says why, when it cannot be loaded.
const DesktopModule* loadDesktopModule(const std::string& programPath, std::string& error);

}  // namespace sparkle

// The module's one entry point.
extern "C" const sparkle::DesktopModule* sparkleDesktopModule();
