#include "engine/media/AudioBackendBase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/core/Trace.h"
#include "engine/platform/FileSystem.h"

namespace engine {
namespace {

float clampOr(float value, float low, float high, float fallback) {
    if (std::isnan(value)) return fallback;
    return std::clamp(value, low, high);
}

// The double nearest to the shortest decimal form of `value`, so that a volume of 0.1f is
// traced as 0.1 rather than as 0.10000000149011612.
double shortestDecimal(float value) {
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf - 1, value);
    *result.ptr = '\0';
    return std::strtod(buf, nullptr);
}

}  // namespace

void AudioBackendBase::playMusic(std::string_view file, bool loop) {
    auto path = files_.resolve(file);
    if (!path) {
        files_.reportMissing(file);
        return;
    }
    if (!startMusic(file, *path, loop)) return;
    emitTrace(TraceEvent("music").str("file", file).boolean("loop", loop));
}

void AudioBackendBase::stopMusic() {
    haltMusic();
    emitTrace(TraceEvent("music_stopped"));
}

void AudioBackendBase::setMusicVolume(float volume) {
    musicVolume_ = clampOr(volume, 0.0f, 1.0f, 0.0f);
    applyMusicVolume(musicVolume_);
    emitTrace(TraceEvent("music_volume").num("value", shortestDecimal(musicVolume_)));
}

EffectId AudioBackendBase::playEffect(std::string_view file, bool loop, float pitch, float pan, float gain) {
    auto path = files_.resolve(file);
    if (!path) {
        files_.reportMissing(file);
        return 0;
    }
    EffectRequest request;
    request.file = file;
    request.path = std::move(*path);
    request.loop = loop;
    // A pitch of 0 or below has no meaning; it plays at the normal pitch.
    request.pitch = (std::isnan(pitch) || pitch <= 0.0f) ? 1.0f : pitch;
    request.pan = clampOr(pan, -1.0f, 1.0f, 0.0f);
    request.gain = clampOr(gain, 0.0f, 1.0f, 1.0f);

    EffectId id = nextId_;
    if (!startEffect(id, request)) return 0;
    // Ids only grow; after the last one they start again at 1, never at 0.
    nextId_ = nextId_ + 1 == 0 ? 1 : nextId_ + 1;
    emitTrace(TraceEvent("effect").str("file", file).boolean("loop", loop).integer("id", id));
    return id;
}

void AudioBackendBase::stopEffect(EffectId id) {
    if (id == 0) return;
    haltEffect(id);
}

void AudioBackendBase::preload(std::string_view file) {
    if (auto path = files_.resolve(file)) prepare(*path);
}

void AudioBackendBase::stopAllEffects() {
    haltAllEffects();
    emitTrace(TraceEvent("effects_stopped"));
}

}  // namespace engine
