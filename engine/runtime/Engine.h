#pragma once
// The engine context: one object that owns the stage, the frame's machinery (actions,
// scheduler, events, main-thread tasks) and the platform services handed in at boot.
// It is handed down, never looked up: scenes and nodes reach it through what made them,
// services through the engine that adopted them. Several engines may live side by side.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Ref.h"
#include "engine/core/Trace.h"
#include "engine/input/EventDispatcher.h"
#include "engine/media/Audio.h"
#include "engine/net/Downloader.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/UrlOpener.h"
#include "engine/core/TaskQueue.h"
#include "engine/store/KeyValueStore.h"

namespace engine {

class ActionManager;
class FileSystem;
class Scheduler;
class Settings;
class Stage;

struct EngineConfig {
    // The design area every scene is laid out in and every canvas draws (1 point = 1 pixel),
    // and the seconds between frames: the only place these are spelled.
    Size designSize{640, 960};
    double frameInterval = 1.0 / 30;
    std::string assetRoot = ".";
    std::string writableDir;  // empty: the desktop default
    // Where this engine's trace lines go (none: the trace is off unless captured). With a
    // sink, the log lines written while the engine lives are traced too.
    Trace::Sink traceSink;
};

// Platform services, each made by a factory once the engine's file system and settings are
// set up; any left empty gets a quiet in-memory stand-in.
class Engine;
struct EngineServices {
    std::function<std::unique_ptr<KeyValueStore>(Engine&)> makeStore;
    std::function<std::unique_ptr<Audio>(Engine&)> makeAudio;
    std::function<std::unique_ptr<UrlOpener>(Engine&)> makeUrlOpener;
    // Makes the shared HTTP client; called again after each shutdown.
    std::function<std::unique_ptr<HttpClient>(Engine&)> makeHttpClient;
    std::function<std::unique_ptr<Downloader>(Engine&)> makeDownloader;
    // Runs first, before any factory: settings, search paths, seed.
    std::function<void(Engine&)> configure;
};

// Names one engine for as long as it lives. A later engine may be built at the same
// address; its generation differs, so a handle to the old one never reads as alive.
struct EngineHandle {
    const Engine* engine = nullptr;
    uint64_t generation = 0;
};

class Engine {
public:
    Engine(EngineConfig config, EngineServices services);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Whether the engine `handle` names has been constructed and not yet destroyed.
    static bool alive(EngineHandle handle);
    EngineHandle handle() const { return {this, generation_}; }
    // Where this engine's nodes (and whatever is autoreleased while it is current) wait for
    // the end of its frame.
    AutoreleasePool& releasePool() { return pool_; }

    // This engine's trace, stamped with this engine's virtual clock.
    Trace& trace() { return trace_; }
    Stage& stage() { return *stage_; }
    ActionManager& actions() { return *actions_; }
    Scheduler& scheduler() { return *scheduler_; }
    EventDispatcher& events() { return *events_; }
    TaskQueue& tasks() { return tasks_; }
    FileSystem& files() { return *files_; }
    Settings& settings() { return *settings_; }
    KeyValueStore& store() { return *store_; }
    Audio& audio() { return *audio_; }
    UrlOpener& urlOpener() { return *urlOpener_; }
    // The shared HTTP client, made on first use and after each shutdown.
    HttpClient& http();
    // Shuts the shared client down: pending requests are abandoned; the next user gets a fresh one.
    void shutdownHttp();
    Downloader& downloader();
    // Whether the shared HTTP client or downloader has requests whose answers are still on
    // their way to the main-thread queue.
    bool networkPending() const;
    // Every random draw of the game and the engine comes from here.
    Random& random() { return random_; }

    // A per-engine object of type T, made on first use with T(Engine&) or T(); destroyed
    // with the engine, in reverse order of creation.
    template <class T>
    T& service();

    // ---- the frame
    // Queues input for the next frame (window events, script lines). Input that comes while
    // a scene transition runs is traced but not delivered.
    void queueTouch(TouchPhase phase, Vec2 designPoint);
    void queueKey(KeyCode key, bool pressed);
    // One frame of `dt` seconds: main-thread tasks, input, scheduler and actions, transition,
    // then this engine's autorelease pool and the shared one. Makes this engine's pool the
    // current one. Does nothing while the loop is stopped.
    void frame(double dt);
    // Seconds of frames run since launch (the virtual clock).
    double time() const { return time_; }
    uint64_t frameCount() const { return frames_; }

    // Ends the main loop and asks for the process to exit with `code` (see exitRequested).
    void requestExit(int code);
    bool exitRequested() const { return exitCode_ >= 0; }
    int exitCode() const { return exitCode_; }

private:
    struct QueuedInput {
        bool isKey;
        TouchPhase phase;
        Vec2 point;
        KeyCode key;
        bool pressed;
    };

    // The shared pool (what was autoreleased while no engine was current), then this engine's.
    void drainPools();

    // First, so that it goes last: anything the members release while they go is let go here.
    AutoreleasePool pool_;
    uint64_t generation_;
    Trace trace_;
    int logSink_ = -1;
    TaskQueue tasks_;
    std::unique_ptr<FileSystem> files_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<UrlOpener> urlOpener_;
    std::function<std::unique_ptr<HttpClient>(Engine&)> makeHttp_;
    std::function<std::unique_ptr<Downloader>(Engine&)> makeDownloader_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<Downloader> downloader_;
    std::unique_ptr<ActionManager> actions_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<EventDispatcher> events_;
    std::unique_ptr<Stage> stage_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> services_;
    std::deque<QueuedInput> input_;
    Random random_;
    double time_ = 0;
    uint64_t frames_ = 0;
    int exitCode_ = -1;
};

template <class T>
T& Engine::service() {
    for (auto& [type, ptr] : services_)
        if (type == std::type_index(typeid(T))) return *static_cast<T*>(ptr.get());
    std::shared_ptr<T> made;
    if constexpr (std::is_constructible_v<T, Engine&>)
        made = std::make_shared<T>(*this);
    else
        made = std::make_shared<T>();
    services_.emplace_back(std::type_index(typeid(T)), made);
    return *made;
}

}  // namespace engine
