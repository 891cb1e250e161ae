#include "engine/runtime/Engine.h"

#include <cassert>

#include "engine/action/ActionManager.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Trace.h"
#include "engine/media/Audio.h"
#include "engine/net/Downloader.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Settings.h"
#include "engine/platform/UrlOpener.h"
#include "engine/runtime/Scheduler.h"
#include "engine/runtime/Stage.h"
#include "engine/store/MemoryStore.h"

namespace engine {
namespace {

Engine* gCurrent = nullptr;

// Stand-ins for services a configuration leaves out: quiet, and they say so once.
class SilentAudio : public Audio {
public:
    void playMusic(std::string_view, bool) override {}
    void stopMusic() override {}
    void setMusicVolume(float v) override { volume_ = v < 0 ? 0 : (v > 1 ? 1 : v); }
    float musicVolume() const override { return volume_; }
    EffectId playEffect(std::string_view, bool, float, float, float) override { return 0; }
    void stopEffect(EffectId) override {}
    void stopAllEffects() override {}

private:
    float volume_ = 1;
};

class LoggingUrlOpener : public UrlOpener {
public:
    void open(std::string_view url) override {
        Trace::get().emit(TraceEvent("url").str("url", url));
        log("open url: %.*s", static_cast<int>(url.size()), url.data());
    }
};

// No network: every request fails at the next frame with status 0.
class OfflineHttpClient : public HttpClient {
public:
    explicit OfflineHttpClient(TaskQueue& q) : queue_(q), alive_(std::make_shared<bool>(true)) {}
    ~OfflineHttpClient() override { *alive_ = false; }
    void get(std::string_view url, std::string_view tag, Completion done) override {
        HttpResponse r;
        r.url = url;
        r.tag = tag;
        r.error = "no network configured";
        Trace::get().emit(TraceEvent("http").str("url", url).str("tag", tag));
        queue_.post([alive = alive_, r, done = std::move(done)] {
            if (!*alive) return;
            Trace::get().emit(TraceEvent("http_done").str("url", r.url).integer("status", 0));
            if (done) done(r);
        });
    }
    void setConnectTimeout(double) override {}
    void shutdown() override {
        *alive_ = false;
        alive_ = std::make_shared<bool>(true);
    }

private:
    TaskQueue& queue_;
    std::shared_ptr<bool> alive_;
};

class OfflineDownloader : public Downloader {
public:
    explicit OfflineDownloader(TaskQueue& q) : queue_(q), alive_(std::make_shared<bool>(true)) {}
    ~OfflineDownloader() override { *alive_ = false; }
    void download(std::vector<DownloadUnit> units, std::string batchId, DownloadCallbacks cb) override {
        for (auto& u : units) {
            Trace::get().emit(TraceEvent("download").str("url", u.url).str("file", u.destination));
            queue_.post([alive = alive_, u, batchId, cb] {
                if (!*alive) return;
                Trace::get().emit(
                    TraceEvent("download_done").str("url", u.url).str("file", u.destination).boolean("ok", false));
                if (cb.onError) cb.onError(u, batchId, "no network configured");
            });
        }
    }
    void setConnectTimeout(double) override {}
    void shutdown() override {
        *alive_ = false;
        alive_ = std::make_shared<bool>(true);
    }

private:
    TaskQueue& queue_;
    std::shared_ptr<bool> alive_;
};

}  // namespace

Engine::Engine(EngineConfig config, EngineServices services)
    : previous_(gCurrent),
      files_(std::make_unique<FileSystem>()),
      settings_(std::make_unique<Settings>()),
      makeHttp_(std::move(services.makeHttpClient)),
      makeDownloader_(std::move(services.makeDownloader)),
      actions_(std::make_unique<ActionManager>()),
      scheduler_(std::make_unique<Scheduler>()),
      events_(std::make_unique<EventDispatcher>()),
      stage_(std::make_unique<Stage>()) {
    gCurrent = this;
    files_->setAssetRoot(config.assetRoot);
    if (!config.writableDir.empty()) files_->setWritableDir(config.writableDir);
    stage_->setDesignSize(config.designSize);
    stage_->setWindowSize(config.designSize);
    stage_->setFrameInterval(config.frameInterval);
    Trace::get().setClock([this] { return time_; });
    if (services.configure) services.configure(*this);
    if (services.makeStore) store_ = services.makeStore(*this);
    if (services.makeAudio) audio_ = services.makeAudio(*this);
    if (services.makeUrlOpener) urlOpener_ = services.makeUrlOpener(*this);
    if (!store_) store_ = std::make_unique<MemoryStore>();
    if (!audio_) audio_ = std::make_unique<SilentAudio>();
    if (!urlOpener_) urlOpener_ = std::make_unique<LoggingUrlOpener>();
    if (!makeHttp_) makeHttp_ = [](Engine& e) { return std::make_unique<OfflineHttpClient>(e.tasks()); };
    if (!makeDownloader_) makeDownloader_ = [](Engine& e) { return std::make_unique<OfflineDownloader>(e.tasks()); };
}

Engine::~Engine() {
    // Scenes first (their nodes reach the managers while they go), then services.
    stage_->clear();
    AutoreleasePool::current().drain();
    events_->removeAll();
    actions_->clear();
    scheduler_->clear();
    if (http_) http_->shutdown();
    if (downloader_) downloader_->shutdown();
    tasks_.clear();
    while (!services_.empty()) services_.pop_back();
    AutoreleasePool::current().drain();
    Trace::get().setClock(nullptr);
    gCurrent = previous_;
}

Engine& Engine::get() {
    assert(gCurrent && "no engine");
    return *gCurrent;
}

bool Engine::exists() { return gCurrent != nullptr; }

HttpClient& Engine::http() {
    if (!http_) http_ = makeHttp_(*this);
    return *http_;
}

void Engine::shutdownHttp() {
    if (!http_) return;
    http_->shutdown();
    http_.reset();
}

Downloader& Engine::downloader() {
    if (!downloader_) downloader_ = makeDownloader_(*this);
    return *downloader_;
}

bool Engine::networkPending() const {
    return (http_ && http_->pendingRequests() > 0) || (downloader_ && downloader_->pendingRequests() > 0);
}

void Engine::queueTouch(TouchPhase phase, Vec2 designPoint) {
    input_.push_back({false, phase, designPoint, KeyCode::Other, false});
}

void Engine::queueKey(KeyCode key, bool pressed) { input_.push_back({true, TouchPhase::Began, {}, key, pressed}); }

void Engine::frame(double dt) {
    if (!stage_->loopRunning() || stage_->ended()) return;
    ++frames_;
    // Tasks and input belong to the start of the frame: what they start is advanced by this
    // frame's whole interval, and the trace stamps them with the time they arrived.
    tasks_.runPending();
    while (!input_.empty()) {
        QueuedInput in = input_.front();
        input_.pop_front();
        // Input that arrives while scenes are changing is dropped, so a second press of a
        // button that changes scene cannot reach the scene coming in.
        bool deliver = !stage_->inTransition();
        if (in.isKey) {
            if (in.pressed && isBackKey(in.key)) Trace::get().emit(TraceEvent("key").str("key", "back"));
            if (deliver) events_->dispatchKey(in.key, in.pressed);
        } else {
            static const char* names[] = {"down", "move", "up", "cancel"};
            Trace::get().emit(TraceEvent("touch")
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
    AutoreleasePool::current().drain();
}

void Engine::requestExit(int code) {
    if (exitCode_ < 0) {
        exitCode_ = code;
        Trace::get().emit(TraceEvent("exit").integer("code", code));
    }
    stage_->end();
}

}  // namespace engine
