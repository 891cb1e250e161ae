#pragma once
// The game as a phone's host runs it: one object that boots the engine and the application
// the same way the window and the headless runner do, and takes the host's calls one by one:
// frames of elapsed time drawn into the host's memory or onto its current GL ES surface,
// touches with pointer ids in surface pixels, the back key, going to the background and back,
// and the end. Links and the exit go back to the host through callbacks. The JNI
// layer (GameSurfaceJni.cpp) is a thin wrapper around it; docs/host.md is the contract.
//
// Calls must come from one thread at a time, the one that drives the game (and delivers the
// host's bridge messages); another thread may take over once that one has stopped calling
// (the JNI layer decides which, DrivingThread.h). Nothing here locks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Application;
class Downloader;
class HttpClient;
class Engine;
class GlesCanvas;
class Mixer;
class GlesFramePresenter;
class HostTransport;
class OutputFile;
class PixmanCanvas;
class SceneRenderer;
}  // namespace engine

class SparkleApplication;

namespace sparkle::jni {

struct HostGameConfig {
    // The asset pack: a folder, or a zip archive (the app's package, the pack under assets/).
    // It is checked against its manifest first; missing, incomplete or damaged, start fails.
    std::string assetRoot = ".";
    // The store, the settings file ("settings.conf"), downloads and captures; empty: an
    // in-memory store and no settings file, so nothing on disk is read or written.
    std::string writableDir;
    // The surface's size in pixels.
    int width = 640, height = 960;
    // Settings by name ("promo_host", ...), strongest of all sources.
    std::vector<std::pair<std::string, std::string>> settings;
    // Where the trace goes, one JSON object a line; empty: no trace.
    std::string tracePath;
    // The first scene's class instead of the launch (tests of one scene); empty: the launch.
    std::string startScene;
    // Asks the host to open a link; called on the game's thread during a frame. Empty: links
    // are only traced.
    std::function<void(const std::string& url)> openUrl;
    // The player chose to leave: the host finishes its activity, then ends the game (destroy);
    // called once with the status, after the frame in which the game asked for it. The process
    // goes on. Empty: the game only stops.
    std::function<void(int status)> exitGame;
    // Sounds are mixed into PCM that the host pulls (audioMixer()); off: they are only traced.
    bool mixAudio = false;
    // The host's audio output rate in frames a second (its device's native rate, 44,100 or
    // 48,000 on phones): the mix is made at it.
    int sampleRate = 44100;
    // The host message transport; empty: messages out are recorded only.
    std::function<std::unique_ptr<engine::HostTransport>(engine::Engine&)> makeHost;
    // The HTTP client and the downloader; empty: the library's own (libcurl).
    std::function<std::unique_ptr<engine::HttpClient>(engine::Engine&)> makeHttpClient;
    std::function<std::unique_ptr<engine::Downloader>(engine::Engine&)> makeDownloader;
};

// What a memory trim let go of.
struct TrimReport {
    size_t textures = 0;    // textures no node held (and their GL textures)
    size_t soundBytes = 0;  // decoded sounds not playing
    bool fonts = false;     // the loaded font faces
};

// The trim levels a phone's host passes (the platform's own values): the higher, the more
// the system needs memory back.
constexpr int kTrimRunningModerate = 5;
constexpr int kTrimRunningCritical = 15;

// What a touch does, with the values the host passes.
enum class TouchAction { Down = 0, Move = 1, Up = 2, Cancel = 3 };

class HostGame {
public:
    // Boots and launches the game; nullptr (and `error` says why) when a setting or the trace
    // file is refused or the first scene cannot be built.
    static std::unique_ptr<HostGame> start(HostGameConfig config, std::string* error);
    // Ends the game: the application first, then the engine; the trace is flushed.
    ~HostGame();
    HostGame(const HostGame&) = delete;
    HostGame& operator=(const HostGame&) = delete;

    // The surface was made again or has a new size in pixels: the next frame is drawn even if
    // no game frame runs. False (and nothing changes) when the size is not positive.
    bool resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Advances the game by the host's elapsed seconds in whole frames of the frame interval
    // (30 a second), at most 4 in one call: a longer gap is dropped rather than caught up.
    // Returns the frames run: 0 while in the background, after the end, or when less than a
    // frame's time has gathered.
    int advance(double elapsedSeconds);
    // Whether the picture must be drawn: frames ran, or the surface is new, since it was last drawn.
    bool pictureChanged() const { return pictureChanged_; }

    // Draws the current frame stretched over the host's RGBA8 memory (`width` x `height` as
    // the last resize said, rows `stride` bytes apart, `capacity` bytes in all). False, with
    // nothing written, when the memory is too small or the stride is not a multiple of 4.
    bool drawInto(uint8_t* pixels, size_t capacity, size_t stride, std::string* error = nullptr);
    // Draws the current frame onto the GL ES 2 surface current on this thread: the GL ES
    // canvas draws it into a design-size target, and one quad stretches that over the whole
    // bound framebuffer (a phone's GL view binds its surface). False when no context is
    // current or GL fails.
    bool drawOnGl(std::string* error = nullptr);
    // The host destroyed its GL context (the surface went away): GL objects are forgotten
    // without being deleted; the next GL frame makes them again in the context then current
    // and uploads every texture again.
    void glContextLost();

    // A touch in surface pixels (origin top left). The game takes one touch at a time: the
    // first pointer down is followed until it goes up or is cancelled; other pointers are
    // ignored meanwhile. Delivered at the next frame.
    void touch(TouchAction action, int pointerId, float x, float y);
    // The back key, pressed and released; delivered at the next frame.
    void backKey();
    // The app goes to the background / comes back: the frame loop stops and restarts, nothing
    // else (sounds, keys and the scene are left as they are).
    void pause();
    void resume();
    bool paused() const;
    // Whether the game has ended (an exit panel's yes).
    bool ended() const;

    // The system asks for memory back at `level`: from kTrimRunningModerate the textures no
    // node holds go; from kTrimRunningCritical (and in the background) the decoded sounds not
    // playing and the font faces go too. Everything is made again when next needed: the scene
    // and what plays are untouched. Below kTrimRunningModerate nothing goes.
    TrimReport trimMemory(int level);

    // The mixer the host pulls sound from (any thread may hold and render it, also after the
    // game has ended: it then gives silence); nullptr unless the config asked for mixing.
    std::shared_ptr<engine::Mixer> audioMixer() const { return mixer_; }

    // The GL ES canvas of the GL path (its draw calls and uploads), nullptr before the first GL frame.
    const engine::GlesCanvas* glCanvas() const { return glCanvas_.get(); }

    engine::Engine& engine() { return *engine_; }
    engine::Application& application();
    // Frames run since launch.
    uint64_t frameCount() const;

private:
    HostGame();
    void reportExit();
    // Makes `renderer` the one the game's screen captures read (the path that draws now).
    void drawWith(engine::SceneRenderer& renderer);

    std::unique_ptr<engine::OutputFile> traceFile_;  // outlives the engine that writes to it
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<engine::PixmanCanvas> canvas_;
    std::unique_ptr<engine::SceneRenderer> renderer_;
    std::unique_ptr<SparkleApplication> app_;
    // The GL ES path: its own canvas and renderer, made on the first GL frame.
    std::unique_ptr<engine::GlesCanvas> glCanvas_;
    std::unique_ptr<engine::SceneRenderer> glRenderer_;
    std::unique_ptr<engine::GlesFramePresenter> gl_;
    void* glContext_ = nullptr;  // the EGL context the GL path last drew in, until it is lost
    engine::SceneRenderer* attached_ = nullptr;  // the renderer whose canvas screen captures read
    std::function<void(int)> exitGame_;
    std::shared_ptr<engine::Mixer> mixer_;
    int width_ = 0, height_ = 0;
    double pending_ = 0;  // elapsed seconds not yet run as frames
    bool pictureChanged_ = true;
    bool exitReported_ = false;
    int activePointer_ = -1;  // the pointer being followed, or -1
};

}  // namespace sparkle::jni
