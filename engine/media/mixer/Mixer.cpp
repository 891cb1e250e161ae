/*
 * Voices step through decoded clips by fixed-point positions and are summed as floats, then
 * rounded to 16 bits. Game calls add or mark voices under mutex_; render() takes the same mutex
 * once per chunk and runs mixVoice() on the music and each live effect, which marks a one-shot
 * done at its end. Ended voices stay in place until a play or stop call runs dropEndedLocked().
 * Those callers declare `released` before the lock guard, so destruction in reverse order unlocks
 * first and lets go of the clips afterwards.
 */
#include "engine/media/mixer/Mixer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {
namespace {

constexpr float kQuarterPi = 0.785398163397448f;
constexpr float kSqrt2 = 1.41421356237310f;

// Rounded to the nearest (halves away from zero) and held to the 16-bit range.
int16_t saturate(float v) {
    // Tested before the cast, since converting a float outside the int16_t range is undefined.
    // Inside it, 100.5 gives 101 and -100.5 gives -101.
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return static_cast<int16_t>(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

float clampUnit(float v, float low, float fallback) {
    // Ordering comparisons with NaN are false, so std::clamp would hand it back unchanged.
    if (std::isnan(v)) return fallback;
    return std::clamp(v, low, 1.0f);
}

}  // namespace

Mixer::Mixer(int sampleRate) : sampleRate_(std::clamp(sampleRate, kMinSampleRate, kMaxSampleRate)) {
    effects_.reserve(32);
}

// The caller holds mutex_ and skips voices already done. Samples are added to acc, not assigned,
// so voices sum, and frames past a one-shot's end keep what other voices put there.
void Mixer::mixVoice(Voice& v, float volume, float* acc, size_t frames) {
    const SoundClip& clip = *v.clip;
    const uint64_t len = clip.frames();
    if (len == 0) {
        v.done = true;
        return;
    }
    const uint64_t end = len << kFracBits;
    const uint64_t fracMask = (uint64_t{1} << kFracBits) - 1;
    const float left = v.left * volume;
    const float right = v.right * volume;
    const int16_t* s = clip.samples.data();
    const bool stereo = clip.channels == 2;

    // Both tests matter: a step of one frame from a whole-frame position needs no interpolation,
    // and pos then lands exactly on end.
    if (v.step == (uint64_t{1} << kFracBits) && (v.pos & fracMask) == 0) {
        // The clip's own speed: whole frames, copied in runs up to the clip's end.
        size_t i = 0;
        while (i < frames) {
            const uint64_t idx = v.pos >> kFracBits;
            // A looping clip of 100 frames fills a 256-frame chunk in runs of 100, 100 and 56.
            const auto run = static_cast<size_t>(std::min<uint64_t>(frames - i, len - idx));
            float* a = acc + 2 * i;
            if (stereo) {
                const int16_t* src = s + 2 * idx;
                for (size_t k = 0; k < run; ++k) {
                    a[2 * k] += static_cast<float>(src[2 * k]) * left;
                    a[2 * k + 1] += static_cast<float>(src[2 * k + 1]) * right;
                }
            } else {
                const int16_t* src = s + idx;
                for (size_t k = 0; k < run; ++k) {
                    const auto x = static_cast<float>(src[k]);
                    a[2 * k] += x * left;
                    a[2 * k + 1] += x * right;
                }
            }
            i += run;
            v.pos += static_cast<uint64_t>(run) << kFracBits;
            if (v.pos >= end) {
                if (!v.loop) {
                    v.done = true;
                    return;
                }
                v.pos = 0;
            }
        }
        return;
    }

    // Another speed: linear interpolation between the two frames around the position; a
    // looping voice interpolates from its last frame into its first.
    constexpr float kFracScale = 1.0f / static_cast<float>(uint64_t{1} << kFracBits);
    for (size_t i = 0; i < frames; ++i) {
        if (v.pos >= end) {
            if (!v.loop) {
                v.done = true;
                return;
            }
            // The remainder keeps the overshoot, so the loop stays in time: with 10 frames and a
            // step of 3, position 12 becomes 2. One step may span several lengths of a short clip,
            // which a single subtraction would not undo.
            v.pos %= end;
        }
        const uint64_t idx = v.pos >> kFracBits;
        const float t = static_cast<float>(v.pos & fracMask) * kFracScale;
        // A one-shot's last frame has no successor and is paired with itself, which holds its
        // level and keeps the read inside the samples.
        const uint64_t next = idx + 1 < len ? idx + 1 : (v.loop ? 0 : idx);
        if (stereo) {
            const float l0 = s[2 * idx], l1 = s[2 * next];
            const float r0 = s[2 * idx + 1], r1 = s[2 * next + 1];
            acc[2 * i] += (l0 + (l1 - l0) * t) * left;
            acc[2 * i + 1] += (r0 + (r1 - r0) * t) * right;
        } else {
            const float x0 = s[idx], x1 = s[next];
            const float x = x0 + (x1 - x0) * t;
            acc[2 * i] += x * left;
            acc[2 * i + 1] += x * right;
        }
        v.pos += v.step;
    }
    // A one-shot that ends exactly with this chunk is marked now, so it stops counting as playing.
    // A looping voice past the end is wrapped on the next call.
    if (v.pos >= end && !v.loop) v.done = true;
}

size_t Mixer::render(int16_t* out, size_t frames) {
    if (!out) return 0;
    float acc[kChunkFrames * 2];
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(kChunkFrames, frames - done);
        std::fill(acc, acc + 2 * n, 0.0f);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (music_.clip && !music_.done) mixVoice(music_, musicVolume_, acc, n);
            for (Voice& v : effects_) {
                if (!v.done) mixVoice(v, 1.0f, acc, n);
            }
        }
        int16_t* o = out + 2 * done;
        // Saturated only after all voices are summed: 30000 + 30000 - 40000 comes out as 20000,
        // where clipping at each addition would give -7233. acc is local, so no lock is needed.
        for (size_t i = 0; i < 2 * n; ++i) o[i] = saturate(acc[i]);
        done += n;
    }
    return frames;
}

void Mixer::dropEndedLocked(std::vector<ClipPtr>& released) {
    if (music_.clip && music_.done) released.push_back(std::move(music_.clip));
    // Compacted in place, in order, with no scratch memory.
    size_t kept = 0;
    for (size_t i = 0; i < effects_.size(); ++i) {
        if (effects_[i].done) {
            released.push_back(std::move(effects_[i].clip));
        } else {
            // Of voices a, b, c with b ended, c moves to slot 1 and slot 2 is erased; the test
            // avoids moving a voice onto itself.
            if (kept != i) effects_[kept] = std::move(effects_[i]);
            ++kept;
        }
    }
    effects_.erase(effects_.begin() + static_cast<std::ptrdiff_t>(kept), effects_.end());
}

void Mixer::playMusic(ClipPtr clip, bool loop) {
    Voice voice;
    voice.clip = std::move(clip);
    voice.step = uint64_t{1} << kFracBits;
    voice.loop = loop;
    std::vector<ClipPtr> released;
    std::lock_guard<std::mutex> lock(mutex_);
    dropEndedLocked(released);
    if (music_.clip) released.push_back(std::move(music_.clip));
    music_ = std::move(voice);
}

void Mixer::stopMusic() {
    std::vector<ClipPtr> released;
    std::lock_guard<std::mutex> lock(mutex_);
    dropEndedLocked(released);
    if (music_.clip) released.push_back(std::move(music_.clip));
    music_ = Voice{};
}

void Mixer::setMusicVolume(float volume) {
    const float v = clampUnit(volume, 0.0f, 0.0f);
    std::lock_guard<std::mutex> lock(mutex_);
    musicVolume_ = v;
}

float Mixer::musicVolume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return musicVolume_;
}

void Mixer::playEffect(EffectId id, ClipPtr clip, bool loop, float pitch, float pan, float gain) {
    if (!clip) return;
    if (std::isnan(pitch) || pitch <= 0.0f) pitch = 1.0f;
    pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
    pan = clampUnit(pan, -1.0f, 0.0f);
    gain = clampUnit(gain, 0.0f, 1.0f);

    Voice voice;
    voice.clip = std::move(clip);
    voice.id = id;
    voice.loop = loop;
    // Pitch 1 gives exactly 2^24 and takes the direct path in mixVoice(). The clamp above keeps
    // the step between 65536 and 2^32, so it is never 0.
    voice.step = static_cast<uint64_t>(std::llround(static_cast<double>(pitch) * (uint64_t{1} << kFracBits)));
    const float theta = (pan + 1.0f) * kQuarterPi;
    // Pan -1, 0 and 1 give angles of 0, 45 and 90 degrees. Rounding can make the cosine at 90
    // slightly negative, hence the floor of 0.
    float left = std::max(0.0f, std::cos(theta));
    float right = std::max(0.0f, std::sin(theta));
    // At pan 0.5 the scaled sides are 0.54 and 1.31; the second is held to 1, so panning never
    // amplifies a side.
    if (voice.clip->channels == 2) {
        // A stereo clip keeps both sides at full level in the centre; the pan fades the far side.
        left = std::min(1.0f, left * kSqrt2);
        right = std::min(1.0f, right * kSqrt2);
    }
    voice.left = left * gain;
    voice.right = right * gain;

    std::vector<ClipPtr> released;
    std::lock_guard<std::mutex> lock(mutex_);
    dropEndedLocked(released);
    effects_.push_back(std::move(voice));
}

void Mixer::stopEffect(EffectId id) {
    std::vector<ClipPtr> released;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : effects_) {
        if (v.id == id) v.done = true;
    }
    dropEndedLocked(released);
}

void Mixer::stopAllEffects() {
    std::vector<ClipPtr> released;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : effects_) v.done = true;
    dropEndedLocked(released);
}

void Mixer::stopAll() {
    // Each call locks for itself, as one thread cannot take a std::mutex twice; a chunk rendered
    // in between may still hold music.
    stopAllEffects();
    stopMusic();
}

bool Mixer::isMusicPlaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An ended clip can stay here until the next play or stop call, so a non-null clip alone does
    // not mean sound.
    return music_.clip && !music_.done;
}

bool Mixer::isEffectPlaying(EffectId id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(effects_.begin(), effects_.end(), [id](const Voice& v) { return v.id == id && !v.done; });
}

size_t Mixer::playingEffectCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(effects_.begin(), effects_.end(), [](const Voice& v) { return !v.done; }));
}

}  // namespace engine
