/*
 * Two routes lead to one end: start() runs the opener on a thread and posts a task, while
 * backend() joins that thread or, if none was started, runs the opener itself. Only backend()
 * fills backend_; the worker writes just opened_ and openerLog_, and the join makes those writes
 * visible to the caller. Player calls that return nothing go through whenOpen(), while
 * musicVolume() and playEffect() force the opening.
 */
#include "engine/media/DeferredAudio.h"

#include "engine/core/Log.h"
#include "engine/core/TaskQueue.h"

namespace engine {

DeferredAudio::DeferredAudio(TaskQueue& mainThread, Opener open)
    : mainThread_(mainThread), open_(std::move(open)), alive_(std::make_shared<bool>(true)) {}

// The posted task may outlive this object, so it checks its own copy of the shared flag before
// using `this`.
DeferredAudio::~DeferredAudio() {
    *alive_ = false;
    // The worker writes members through `this`, and destroying a joinable std::thread would end
    // the program.
    if (worker_.joinable()) worker_.join();
}

void DeferredAudio::start() {
    if (worker_.joinable() || backend_ || !open_) return;
    worker_ = std::thread([this, alive = alive_] {
        ThreadLogBuffer lines;
        opened_ = open_();
        openerLog_ = lines.take();
        // The kept calls run at the next frame, on the main thread.
        mainThread_.post([this, alive] {
            if (*alive) backend();
        });
    });
}

Audio& DeferredAudio::backend() {
    if (backend_) return *backend_;
    if (worker_.joinable()) {
        worker_.join();
    } else {
        ThreadLogBuffer lines;
        opened_ = open_();
        openerLog_ = lines.take();
    }
    for (const std::string& line : openerLog_) logLine(line);
    openerLog_.clear();
    backend_ = std::move(opened_);
    // The real player traces into this player's trace.
    if (backend_) backend_->setTrace(trace());
    std::vector<std::function<void(Audio&)>> kept;
    // Emptied before the replay, so each call runs once; backend_ is already set, so a call made
    // meanwhile goes straight to it.
    kept.swap(kept_);
    for (auto& call : kept) call(*backend_);
    return *backend_;
}

void DeferredAudio::whenOpen(std::function<void(Audio&)> call) {
    if (backend_)
        call(*backend_);
    else
        kept_.push_back(std::move(call));
}

void DeferredAudio::playMusic(std::string_view file, bool loop) {
    whenOpen([file = std::string(file), loop](Audio& a) { a.playMusic(file, loop); });
}

void DeferredAudio::stopMusic() {
    whenOpen([](Audio& a) { a.stopMusic(); });
}

void DeferredAudio::setMusicVolume(float volume) {
    whenOpen([volume](Audio& a) { a.setMusicVolume(volume); });
}

float DeferredAudio::musicVolume() const { return const_cast<DeferredAudio*>(this)->backend().musicVolume(); }

EffectId DeferredAudio::playEffect(std::string_view file, bool loop, float pitch, float pan, float gain) {
    // The kept calls run first, so an earlier stopAllEffects() cannot silence this effect.
    return backend().playEffect(file, loop, pitch, pan, gain);
}

void DeferredAudio::stopEffect(EffectId id) {
    whenOpen([id](Audio& a) { a.stopEffect(id); });
}

void DeferredAudio::stopAllEffects() {
    whenOpen([](Audio& a) { a.stopAllEffects(); });
}

void DeferredAudio::preload(std::string_view file) {
    whenOpen([name = std::string(file)](Audio& a) { a.preload(name); });
}

size_t DeferredAudio::purgeCaches() { return backend_ ? backend_->purgeCaches() : 0; }

}  // namespace engine
