#include "engine/runtime/Engine.h"

#include <algorithm>
#include <cassert>

#include "engine/action/ActionManager.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Trace.h"
#include "engine/media/Audio.h"
#include "engine/media/null/SilentAudio.h"
#include "engine/net/Downloader.h"
#include "engine/net/HttpClient.h"
#include "engine/net/offline/Offline.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/HostTransport.h"
#include "engine/platform/Settings.h"
#include "engine/platform/UrlOpener.h"
#include "engine/platform/null/LoggingUrlOpener.h"
#include "engine/runtime/Scheduler.h"
#include "engine/runtime/Stage.h"
#include "engine/store/MemoryStore.h"

namespace engine {
namespace {

// Every engine constructed and not yet destroyed, so that a node can tell whether its own
// engine is still there when it goes. The generation tells apart engines built one after
// another at the same address.
std::vector<EngineHandle> gAlive;
uint64_t gLastGeneration = 0;

}  // namespace

Engine::Engine(EngineConfig config, EngineServices services)
    : generation_(++gLastGeneration),
      files_(std::make_unique<FileSystem>()),
      settings_(std::make_unique<Settings>()),
      makeHttp_(std::move(services.makeHttpClient)),
      makeDownloader_(std::move(services.makeDownloader)),
      actions_(std::make_unique<ActionManager>()),
      scheduler_(std::make_unique<Scheduler>()),
      events_(std::make_unique<EventDispatcher>()),
      stage_(std::make_unique<Stage>(*events_)) {
    gAlive.push_back(handle());
    AutoreleasePool::makeCurrent(&pool_);
    trace_.setClock([this] { return time_; });
    if (config.traceSink) {
        trace_.setSink(std::move(config.traceSink));
        logSink_ = addLogSink([this](std::string_view line) { trace_.emit(TraceEvent("log").str("text", line)); });
    }
    files_->setTrace(&trace_);
    stage_->setTrace(&trace_);
    files_->setAssetRoot(config.assetRoot);
    if (!config.writableDir.empty()) files_->setWritableDir(config.writableDir);
    stage_->setDesignSize(config.designSize);
    stage_->setWindowSize(config.designSize);
    stage_->setFrameInterval(config.frameInterval);
    if (services.configure) services.configure(*this);
    if (services.makeStore) store_ = services.makeStore(*this);
    if (services.makeAudio) audio_ = services.makeAudio(*this);
    if (services.makeUrlOpener) urlOpener_ = services.makeUrlOpener(*this);
    if (!store_) store_ = std::make_unique<MemoryStore>();
    if (!audio_) audio_ = std::make_unique<SilentAudio>();
    if (!urlOpener_) urlOpener_ = std::make_unique<LoggingUrlOpener>();
    if (!makeHttp_) makeHttp_ = [](Engine& e) { return std::make_unique<OfflineHttpClient>(e.tasks()); };
    if (!makeDownloader_) makeDownloader_ = [](Engine& e) { return std::make_unique<OfflineDownloader>(e.tasks()); };
    service<HostChannel>().setTrace(&trace_);
    store_->setTrace(&trace_);
    audio_->setTrace(&trace_);
    urlOpener_->setTrace(&trace_);
}

Engine::~Engine() {
    AutoreleasePool* previous = AutoreleasePool::makeCurrent(&pool_);
    // Scenes first (their nodes reach the managers while they go), then services.
    stage_->clear();
    drainPools();
    events_->removeAll();
    actions_->clear();
    scheduler_->clear();
    if (http_) http_->shutdown();
    if (downloader_) downloader_->shutdown();
    tasks_.clear();
    while (!services_.empty()) services_.pop_back();
    drainPools();
    if (logSink_ >= 0) removeLogSink(logSink_);
    std::erase_if(gAlive, [this](const EngineHandle& h) { return h.engine == this; });
    AutoreleasePool::makeCurrent(previous != &pool_ ? previous : nullptr);
}

bool Engine::alive(EngineHandle handle) {
    return std::any_of(gAlive.begin(), gAlive.end(), [&](const EngineHandle& h) {
        return h.engine == handle.engine && h.generation == handle.generation;
    });
}

void Engine::drainPools() {
    AutoreleasePool::shared().drain();
    pool_.drain();
}

HttpClient& Engine::http() {
    if (!http_) {
        http_ = makeHttp_(*this);
        http_->setTrace(&trace_);
    }
    return *http_;
}

// Destroys the client, so a reference taken from http() must not be kept across this call.
void Engine::shutdownHttp() {
    if (!http_) return;
    http_->shutdown();
    http_.reset();
}

Downloader& Engine::downloader() {
    if (!downloader_) {
        downloader_ = makeDownloader_(*this);
        downloader_->setTrace(&trace_);
    }
    return *downloader_;
}

// Looks at the pointers rather than calling http() or downloader(), so asking never creates a
// client.
bool Engine::networkPending() const {
    return (http_ && http_->pendingRequests() > 0) || (downloader_ && downloader_->pendingRequests() > 0);
}

void Engine::queueTouch(TouchPhase phase, Vec2 designPoint) {
    input_.push_back({false, phase, designPoint, KeyCode::Other, false});
}

void Engine::queueKey(KeyCode key, bool pressed) { input_.push_back({true, TouchPhase::Began, {}, key, pressed}); }

void Engine::frame(double dt) {
    if (!stage_->loopRunning() || stage_->ended()) return;
    AutoreleasePool::makeCurrent(&pool_);
    ++frames_;
    // Tasks and input belong to the start of the frame: what they start is advanced by this
    // frame's whole interval, and the trace stamps them with the time they arrived. Host texts
    // that came in on other threads are handed over first, so the handlers they queue run in
    // this frame too.
    service<HostChannel>().pump();
    tasks_.runPending();
    while (!input_.empty()) {
        QueuedInput in = input_.front();
        input_.pop_front();
        // Input that arrives while scenes are changing is dropped, so a second press of a
        // button that changes scene cannot reach the scene coming in.
        bool deliver = !stage_->inTransition();
        if (in.isKey) {
            if (in.pressed && isBackKey(in.key)) trace_.emit(TraceEvent("key").str("key", "back"));
            if (deliver) events_->dispatchKey(in.key, in.pressed);
        } else {
            static const char* names[] = {"down", "move", "up", "cancel"};
            trace_.emit(TraceEvent("touch")
                                  .str("phase", names[static_cast<int>(in.phase)])
                                  .raw("x", formatJsonFloat(in.point.x))
                                  .raw("y", formatJsonFloat(in.point.y)));
            if (deliver) events_->dispatchTouch(in.phase, in.point);
        }
    }
    time_ += dt;
    scheduler_->update(dt);
    stage_->setActionsRunning(true);
    actions_->update(dt);
    stage_->setActionsRunning(false);
    stage_->stepTransition(dt);
    drainPools();
}

// The first code wins: after requestExit(0), requestExit(3) leaves 0 and traces nothing more.
// Codes must be 0 or above, as a negative exitCode_ means no exit was requested.
void Engine::requestExit(int code) {
    if (exitCode_ < 0) {
        exitCode_ = code;
        trace_.emit(TraceEvent("exit").integer("code", code));
    }
    stage_->end();
}

}  // namespace engine
