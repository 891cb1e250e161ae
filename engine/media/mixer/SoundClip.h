#pragma once
// A decoded sound: 16-bit signed PCM at the mixer's rate, one or two interleaved channels.
// Clips are immutable once made and shared between the cache and the voices that play them,
// so the audio thread reads them without a lock and never frees one while it mixes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct SoundClip {
    int channels = 1;              // 1 (mono) or 2 (left, right interleaved)
    std::vector<int16_t> samples;  // frames() * channels values

    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    // Memory the samples take, as the cache counts it.
    size_t bytes() const { return samples.size() * sizeof(int16_t); }
};

using ClipPtr = std::shared_ptr<const SoundClip>;

}  // namespace engine
