/*
 * A play asks the loader for a clip and either starts it on the mixer at once or records it as
 * waiting; decoded(), on the loader's worker, later starts what waits for that path. waitingLock_
 * is held across each play's request and its follow-up, so a decode cannot be announced between a
 * Pending answer and the entry that awaits it. Decode failures are collected by the loader and
 * logged by later calls from the game.
 */
#include "engine/media/mixer/MixerAudio.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/media/mixer/SoundDecoder.h"
#include "engine/platform/FileSystem.h"

namespace engine {
namespace {

// Decodes a resolved asset path: its bytes come through the file system's reader, so an
// archive's entry decodes as a folder's file does. Runs on the loader's worker.
SoundLoader::Decoder assetDecoder(const FileSystem& files) {
    return [read = files.resolvedReader()](const std::string& path, int sampleRate, std::string& error) -> ClipPtr {
        auto bytes = read(path);
        if (!bytes) {
            error = "cannot read the file";
            return nullptr;
        }
        return decodeSound(*bytes, sampleRate, error);
    };
}

}  // namespace

// mixer_ is built before loader_, which takes the mixer's clamped rate: asking for 4000 gives 8000
// for both decoding and mixing.
MixerAudio::MixerAudio(FileSystem& files, int sampleRate, size_t cacheBytes, SoundLoader::Decoder decode)
    : AudioBackendBase(files),
      mixer_(std::make_shared<Mixer>(sampleRate)),
      loader_(mixer_->sampleRate(), cacheBytes, decode ? std::move(decode) : assetDecoder(files),
              [this](const std::string& path, const ClipPtr& clip) { decoded(path, clip); }) {}

MixerAudio::~MixerAudio() {
    loader_.stop();  // no start from the worker after this
    // Locked only after stop(): decoded() takes this lock on the worker, so waiting for the worker
    // while holding it could deadlock.
    std::lock_guard<std::mutex> guard(waitingLock_);
    waitingMusic_.reset();
    waitingEffects_.clear();
    mixer_->stopAll();
}

void MixerAudio::reportFailures() {
    for (const auto& [path, error] : loader_.takeFailures())
        log("audio: cannot decode sound %s: %s", path.c_str(), error.c_str());
}

void MixerAudio::decoded(const std::string& path, const ClipPtr& clip) {
    std::lock_guard<std::mutex> guard(waitingLock_);
    // If other music was asked for meanwhile, the paths differ and this clip does not start as
    // music.
    if (waitingMusic_ && waitingMusic_->path == path) {
        if (clip) mixer_->playMusic(clip, waitingMusic_->loop);
        waitingMusic_.reset();
    }
    auto starts = [&path](const WaitingEffect& w) { return w.path == path; };
    if (clip) {
        for (const WaitingEffect& w : waitingEffects_)
            if (starts(w)) mixer_->playEffect(w.id, clip, w.loop, w.pitch, w.pan, w.gain);
    }
    // Runs for a null clip too: a failed decode drops its waiting plays, although their ids were
    // already handed out.
    waitingEffects_.erase(std::remove_if(waitingEffects_.begin(), waitingEffects_.end(), starts), waitingEffects_.end());
}

void MixerAudio::waitForDecodes() {
    loader_.waitIdle();
    reportFailures();
}

size_t MixerAudio::waitingPlays() const {
    std::lock_guard<std::mutex> guard(waitingLock_);
    return waitingEffects_.size() + (waitingMusic_ ? 1 : 0);
}

size_t MixerAudio::purgeCaches() {
    reportFailures();
    return loader_.purge();
}

void MixerAudio::prepare(const std::string& path) {
    reportFailures();
    // Nothing is recorded as waiting, so the finished decode makes no sound unless a play asks for
    // the same path meanwhile.
    loader_.request(path, false);
}

bool MixerAudio::startMusic(std::string_view, const std::string& path, bool loop) {
    reportFailures();
    std::lock_guard<std::mutex> guard(waitingLock_);
    ClipPtr clip;
    switch (loader_.request(path, true, &clip)) {
        case SoundLoader::State::Failed:
            return false;  // the music that plays goes on
        case SoundLoader::State::Ready:
            waitingMusic_.reset();
            mixer_->playMusic(std::move(clip), loop);
            return true;
        case SoundLoader::State::Pending:
            // The music that played stops now, as it would for a file that plays at once.
            mixer_->stopMusic();
            // Returning true makes playMusic() emit its event before the sound starts. A later
            // request overwrites this entry, so only the music asked for last can start.
            waitingMusic_ = WaitingMusic{path, loop};
            return true;
    }
    return false;
}

void MixerAudio::haltMusic() {
    std::lock_guard<std::mutex> guard(waitingLock_);
    waitingMusic_.reset();
    mixer_->stopMusic();
}

// The volume belongs to the mixer, not to a voice, so it also holds for music still waiting to
// start.
void MixerAudio::applyMusicVolume(float volume) { mixer_->setMusicVolume(volume); }

bool MixerAudio::startEffect(EffectId id, const EffectRequest& request) {
    reportFailures();
    std::lock_guard<std::mutex> guard(waitingLock_);
    ClipPtr clip;
    switch (loader_.request(request.path, true, &clip)) {
        case SoundLoader::State::Failed:
            return false;
        case SoundLoader::State::Ready:
            mixer_->playEffect(id, std::move(clip), request.loop, request.pitch, request.pan, request.gain);
            return true;
        case SoundLoader::State::Pending:
            waitingEffects_.push_back({id, request.path, request.loop, request.pitch, request.pan, request.gain});
            return true;
    }
    return false;
}

void MixerAudio::haltEffect(EffectId id) {
    // The effect may be waiting or playing; one lock over both steps keeps decoded() from moving
    // it to the mixer in between.
    std::lock_guard<std::mutex> guard(waitingLock_);
    waitingEffects_.erase(std::remove_if(waitingEffects_.begin(), waitingEffects_.end(),
                                         [id](const WaitingEffect& w) { return w.id == id; }),
                          waitingEffects_.end());
    mixer_->stopEffect(id);
}

void MixerAudio::haltAllEffects() {
    std::lock_guard<std::mutex> guard(waitingLock_);
    waitingEffects_.clear();
    mixer_->stopAllEffects();
}

}  // namespace engine
