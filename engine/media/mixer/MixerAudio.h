#pragma once
// An audio player that mixes every sound inside the library into PCM that the host pulls:
// MP3 files are decoded on a worker thread (SoundLoader: cached by path within a memory
// budget) and played by a Mixer, whose render() the host calls from its audio thread. A sound
// asked to play before its decode is done starts as soon as it is (a stop before that cancels
// it); the game's thread never waits for a decode. Scenes preload their sounds when they are
// built, so that a first play rarely has to wait. The Mixer is shared, so the host may hold it
// and keep rendering (silence) after this player and its engine are gone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/media/AudioBackendBase.h"
#include "engine/media/mixer/Mixer.h"
#include "engine/media/mixer/SoundLoader.h"

namespace engine {

class MixerAudio final : public AudioBackendBase {
public:
    // Room for every sound of the game (6.3 MB decoded at 44.1 kHz) twice over.
    static constexpr size_t kDefaultCacheBytes = 16u << 20;

    // Mixes at `sampleRate` (the host's output rate); `decode` stands in for the MP3 decoder
    // in tests (empty: the real one).
    explicit MixerAudio(FileSystem& files, int sampleRate = Mixer::kDefaultSampleRate,
                        size_t cacheBytes = kDefaultCacheBytes, SoundLoader::Decoder decode = {});
    // Stops the decoder and everything the player started; a Mixer still held elsewhere
    // renders silence.
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    // The mixing core, for the host's audio thread to hold and pull from.
    const std::shared_ptr<Mixer>& mixer() const { return mixer_; }
    // Pulls `frames` stereo frames of 16-bit PCM at the mixer's rate (see Mixer::render).
    size_t render(int16_t* out, size_t frames) { return mixer_->render(out, frames); }

    const SoundLoader& loader() const { return loader_; }
    // Waits until every decode asked for is done (tests and benchmarks; the game never waits).
    void waitForDecodes();
    // Plays asked for whose decode is not done yet.
    size_t waitingPlays() const;

    // Drops the decoded sounds kept; playing ones go on, and are decoded again when next asked for.
    size_t purgeCaches() override;

protected:
    void prepare(const std::string& path) override;
    bool startMusic(std::string_view file, const std::string& path, bool loop) override;
    void haltMusic() override;
    void applyMusicVolume(float volume) override;
    bool startEffect(EffectId id, const EffectRequest& request) override;
    void haltEffect(EffectId id) override;
    void haltAllEffects() override;

private:
    struct WaitingEffect {
        EffectId id;
        std::string path;
        bool loop;
        float pitch, pan, gain;
    };
    struct WaitingMusic {
        std::string path;
        bool loop;
    };

    // Logs the decode failures the worker met (the log belongs to the game's thread).
    void reportFailures();
    // The worker finished `path`: the plays waiting for it start now.
    void decoded(const std::string& path, const ClipPtr& clip);

    std::shared_ptr<Mixer> mixer_;
    // Guards the waiting plays and orders every start and stop on the mixer, so that a stop
    // from the game and a start from the worker cannot cross.
    mutable std::mutex waitingLock_;
    std::optional<WaitingMusic> waitingMusic_;
    std::vector<WaitingEffect> waitingEffects_;
    SoundLoader loader_;  // last: its worker stops before the members it calls into go
};

}  // namespace engine
