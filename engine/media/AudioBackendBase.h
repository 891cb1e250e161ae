#pragma once
// The half of an audio player that every backend shares: files are looked up through the
// FileSystem (a missing one is reported and plays nothing), volumes and effect parameters are
// clamped, effect ids are handed out, and the trace events are emitted. A backend supplies
// only the device half through the protected hooks.

#include <string>
#include <string_view>

#include "engine/media/Audio.h"

namespace engine {

class FileSystem;

// An effect as the device half receives it: the name asked for, the resolved path, and
// parameters already clamped (pitch > 0, pan -1..1, gain 0..1).
struct EffectRequest {
    std::string_view file;
    std::string path;
    bool loop = false;
    float pitch = 1.0f;
    float pan = 0.0f;
    float gain = 1.0f;
};

class AudioBackendBase : public Audio {
public:
    explicit AudioBackendBase(FileSystem& files) : files_(files) {}

    // Resolves `file`, starts it on the device and emits a music event when it plays.
    void playMusic(std::string_view file, bool loop) final;
    // Stops the background music; harmless when none plays.
    void stopMusic() final;
    // Clamps to 0..1 (NaN counts as 0), applies it and emits a music_volume event.
    void setMusicVolume(float volume) final;
    // The music volume last set (1.0 until set).
    float musicVolume() const final { return musicVolume_; }

    // Resolves `file`, starts it and emits an effect event; 0 when nothing plays.
    EffectId playEffect(std::string_view file, bool loop, float pitch, float pan, float gain) final;
    // Stops one effect; an unknown or finished id is ignored.
    void stopEffect(EffectId id) final;
    // Stops every effect and emits an effects_stopped event, also when nothing plays.
    void stopAllEffects() final;
    // Resolves `file` and hands it to prepare(); a missing file is not reported here.
    void preload(std::string_view file) final;

protected:
    FileSystem& files() { return files_; }

    // Starts `path` as the background music, replacing (or restarting) what plays. Returns
    // false, leaving the current music alone, when the file cannot be played.
    virtual bool startMusic(std::string_view file, const std::string& path, bool loop) = 0;
    virtual void haltMusic() = 0;
    virtual void applyMusicVolume(float volume) = 0;
    // Starts an effect under the id `id`; false (logged) when it cannot play.
    virtual bool startEffect(EffectId id, const EffectRequest& request) = 0;
    virtual void haltEffect(EffectId id) = 0;
    virtual void haltAllEffects() = 0;
    // Gets the file at `path` ready to play; the device half that decodes does it here.
    virtual void prepare(const std::string& path) { (void)path; }

private:
    FileSystem& files_;
    float musicVolume_ = 1.0f;
    EffectId nextId_ = 1;
};

}  // namespace engine
