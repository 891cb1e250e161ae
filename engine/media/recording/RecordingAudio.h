#pragma once
// An audio player that plays nothing and remembers everything: for tests and the headless
// runner. It emits the same trace events as the real backend.
//
// Timing: there is no clock here, so a one-shot effect counts as finished the moment it
// starts (it is in playedEffects() but never "playing"); a looping effect plays until
// stopEffect or stopAllEffects. Music plays until stopMusic or the next playMusic, looping
// or not. Any file that the FileSystem finds plays; a missing one plays nothing.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "engine/media/AudioBackendBase.h"

namespace engine {

class RecordingAudio final : public AudioBackendBase {
public:
    // One effect that played, with its parameters after clamping.
    struct PlayedEffect {
        std::string file;
        bool loop = false;
        EffectId id = 0;
        float pitch = 1.0f;
        float pan = 0.0f;
        float gain = 1.0f;
    };

    explicit RecordingAudio(FileSystem& files) : AudioBackendBase(files) {}

    // Every effect that played, oldest first.
    const std::vector<PlayedEffect>& playedEffects() const { return played_; }
    // Whether the effect `id` still plays (only looping effects do).
    bool isEffectPlaying(EffectId id) const { return playing_.count(id) != 0; }
    size_t playingEffectCount() const { return playing_.size(); }
    // How many times stopAllEffects was called.
    int stopAllCount() const { return stopAllCount_; }

    // The music file now playing, as it was asked for; empty when none plays.
    const std::string& musicFile() const { return musicFile_; }
    bool musicLooping() const { return musicLoop_; }
    // How many times music was started (a restart of the same file counts).
    int musicStarts() const { return musicStarts_; }

    // Forgets what was played (state of what still plays is kept).
    void clearPlayed() { played_.clear(); }

protected:
    bool startMusic(std::string_view file, const std::string& path, bool loop) override;
    void haltMusic() override;
    void applyMusicVolume(float volume) override {}
    bool startEffect(EffectId id, const EffectRequest& request) override;
    void haltEffect(EffectId id) override { playing_.erase(id); }
    void haltAllEffects() override;

private:
    std::vector<PlayedEffect> played_;
    std::set<EffectId> playing_;
    int stopAllCount_ = 0;
    std::string musicFile_;
    bool musicLoop_ = false;
    int musicStarts_ = 0;
};

}  // namespace engine
