/*
 * Keeps the starts and halts that reach it from AudioBackendBase as plain data to be queried
 * afterwards; every start reports success, because nothing is decoded and no device is involved.
 */
#include "engine/media/recording/RecordingAudio.h"

namespace engine {

bool RecordingAudio::startMusic(std::string_view file, const std::string& path, bool loop) {
    musicFile_ = std::string(file);
    musicLoop_ = loop;
    ++musicStarts_;
    return true;
}

void RecordingAudio::haltMusic() {
    musicFile_.clear();
    musicLoop_ = false;
}

bool RecordingAudio::startEffect(EffectId id, const EffectRequest& request) {
    played_.push_back({std::string(request.file), request.loop, id, request.pitch, request.pan, request.gain});
    if (request.loop) playing_.insert(id);
    return true;
}

void RecordingAudio::haltAllEffects() {
    playing_.clear();
    ++stopAllCount_;
}

}  // namespace engine
