#pragma once
// An audio player that mixes every sound inside the library into PCM that the host pulls:
// MP3 files are decoded on the game thread (cached by path within a memory budget) and played
// by a Mixer, whose render() the host calls from its audio thread. The Mixer is shared, so the
// host may hold it and keep rendering (silence) after this player and its engine are gone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "engine/media/AudioBackendBase.h"
#include "engine/media/mixer/ClipCache.h"
#include "engine/media/mixer/Mixer.h"

namespace engine {

class MixerAudio final : public AudioBackendBase {
public:
    // Room for every sound of the game (6.3 MB decoded) twice over.
    static constexpr size_t kDefaultCacheBytes = 16u << 20;

    explicit MixerAudio(FileSystem& files, size_t cacheBytes = kDefaultCacheBytes);
    // Stops everything the player started; a Mixer still held elsewhere renders silence.
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    // The mixing core, for the host's audio thread to hold and pull from.
    const std::shared_ptr<Mixer>& mixer() const { return mixer_; }
    // Pulls `frames` stereo frames of 16-bit PCM at Mixer::kSampleRate (see Mixer::render).
    size_t render(int16_t* out, size_t frames) { return mixer_->render(out, frames); }

    const ClipCache& cache() const { return cache_; }

protected:
    bool startMusic(std::string_view file, const std::string& path, bool loop) override;
    void haltMusic() override;
    void applyMusicVolume(float volume) override;
    bool startEffect(EffectId id, const EffectRequest& request) override;
    void haltEffect(EffectId id) override;
    void haltAllEffects() override;

private:
    // The decoded clip of `path`, from the cache or decoded now; nullptr (logged once per
    // path, as a `what`) when it cannot be decoded.
    ClipPtr clipFor(const std::string& path, const char* what);

    std::shared_ptr<Mixer> mixer_;
    ClipCache cache_;
    std::set<std::string, std::less<>> undecodable_;
};

}  // namespace engine
