/*
 * Turns resolved paths into clips and gives them to the shared Mixer. Both start hooks fetch their
 * clip through clipFor() and return false on null before touching the mixer, so music already
 * playing goes on; the other hooks forward directly.
 */
#include "engine/media/mixer/MixerAudio.h"

#include "engine/core/Log.h"
#include "engine/media/mixer/SoundDecoder.h"

namespace engine {

MixerAudio::MixerAudio(FileSystem& files, size_t cacheBytes)
    : AudioBackendBase(files), mixer_(std::make_shared<Mixer>()), cache_(cacheBytes) {}

// Letting go of mixer_ would not silence it while the host holds a share.
MixerAudio::~MixerAudio() { mixer_->stopAll(); }

ClipPtr MixerAudio::clipFor(const std::string& path, const char* what) {
    if (ClipPtr clip = cache_.find(path)) return clip;
    if (undecodable_.count(path)) return nullptr;
    std::string error;
    ClipPtr clip = decodeSoundFile(path, error);
    if (!clip) {
        // Logged once; the file is not tried again while this player lives.
        log("audio: cannot decode %s %s: %s", what, path.c_str(), error.c_str());
        undecodable_.insert(path);
        return nullptr;
    }
    // The cache gets its own reference and may decline a clip above its budget. The clip still
    // plays then, but is decoded again on the next request.
    cache_.insert(path, clip);
    return clip;
}

bool MixerAudio::startMusic(std::string_view file, const std::string& path, bool loop) {
    ClipPtr clip = clipFor(path, "music");
    if (!clip) return false;
    mixer_->playMusic(std::move(clip), loop);
    return true;
}

void MixerAudio::haltMusic() { mixer_->stopMusic(); }

void MixerAudio::applyMusicVolume(float volume) { mixer_->setMusicVolume(volume); }

bool MixerAudio::startEffect(EffectId id, const EffectRequest& request) {
    ClipPtr clip = clipFor(request.path, "sound effect");
    if (!clip) return false;
    mixer_->playEffect(id, std::move(clip), request.loop, request.pitch, request.pan, request.gain);
    return true;
}

void MixerAudio::haltEffect(EffectId id) { mixer_->stopEffect(id); }

void MixerAudio::haltAllEffects() { mixer_->stopAllEffects(); }

}  // namespace engine
