#pragma once
// The mixing core of MixerAudio: one music voice and any number of effect voices, summed into
// interleaved 16-bit stereo PCM at the host's output rate that the host pulls through render() from its own
// audio thread. It knows nothing of the engine or its files: voices play clips that were
// decoded before they got here, so the host may keep rendering after the game has gone.
//
// Threads: every member may be called from any thread. The game's calls and render() share
// the voice lists under one mutex, held only to add or drop a voice or to mix one chunk of
// frames. render() neither decodes nor frees a clip: a voice that ends is only marked, and the
// next call from the game drops it.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/media/Audio.h"
#include "engine/media/mixer/SoundClip.h"

namespace engine {

class Mixer {
public:
    // The rate where the host names none; phones run theirs at 44,100 or 48,000 Hz.
    static constexpr int kDefaultSampleRate = 44100;
    // The output rates a mixer takes.
    static constexpr int kMinSampleRate = 8000;
    static constexpr int kMaxSampleRate = 192000;
    static constexpr int kChannels = 2;
    // Pitch is held to this range, so that a voice always moves and never jumps past any bound.
    static constexpr float kMinPitch = 1.0f / 256.0f;
    static constexpr float kMaxPitch = 256.0f;

    // Mixes at `sampleRate` frames a second (held to kMinSampleRate..kMaxSampleRate); the clips
    // it plays must be decoded at that rate.
    explicit Mixer(int sampleRate = kDefaultSampleRate);
    int sampleRate() const { return sampleRate_; }
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Writes `frames` stereo frames (left, right) of the mix into `out`: silence where nothing
    // plays, each sample saturated to 16 bits. Returns `frames` (0 when `out` is null).
    size_t render(int16_t* out, size_t frames);

    // Plays `clip` as the music from its first frame, replacing the music that played.
    void playMusic(ClipPtr clip, bool loop);
    void stopMusic();
    // Scales the music only; 0..1 (NaN counts as 0).
    void setMusicVolume(float volume);
    float musicVolume() const;

    // Adds an effect voice under `id`. `pitch` is the playback speed (1 = as recorded), `pan`
    // -1 (left) .. 1 (right) with constant power (a mono clip in the centre sends 0.707 to
    // each side), `gain` 0..1.
    void playEffect(EffectId id, ClipPtr clip, bool loop, float pitch, float pan, float gain);
    // Silences the effect `id` from the next frame rendered; an unknown id is ignored.
    void stopEffect(EffectId id);
    void stopAllEffects();
    // Silences music and effects and lets go of their clips.
    void stopAll();

    bool isMusicPlaying() const;
    bool isEffectPlaying(EffectId id) const;
    // Effects still sounding (one-shots that reached their end are not counted).
    size_t playingEffectCount() const;

private:
    struct Voice {
        ClipPtr clip;
        EffectId id = 0;
        uint64_t pos = 0;   // in frames, fixed point with kFracBits fraction bits
        uint64_t step = 0;  // added per output frame
        float left = 1.0f;  // channel gains
        float right = 1.0f;
        bool loop = false;
        bool done = false;  // reached its end; dropped by the next call from the game
    };

    static constexpr int kFracBits = 24;
    static constexpr size_t kChunkFrames = 256;

    // Adds the next `frames` frames of `voice`, scaled by `volume`, into `acc`.
    static void mixVoice(Voice& voice, float volume, float* acc, size_t frames);
    // Moves the clips of ended voices into `released`, to be freed once the lock is let go.
    void dropEndedLocked(std::vector<ClipPtr>& released);

    const int sampleRate_;
    mutable std::mutex mutex_;
    Voice music_;  // no music while music_.clip is null
    float musicVolume_ = 1.0f;
    std::vector<Voice> effects_;
};

}  // namespace engine
