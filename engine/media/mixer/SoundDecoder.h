#pragma once
// Decodes an MPEG audio file (layer 1, 2 or 3: the game's sounds are MP3) into a clip at the
// mixer's output rate (the host's), keeping its channel count (mono or stereo). Other sample rates are
// converted by linear interpolation.

#include <string>
#include <string_view>

#include "engine/media/mixer/SoundClip.h"

namespace engine {

// The decoded clip of the file at `path` at `sampleRate`; nullptr when it cannot be opened or
// holds no audio, with the reason in `error`. A stream that breaks off after some audio keeps
// what decoded. Any thread may decode.
ClipPtr decodeSoundFile(const std::string& path, int sampleRate, std::string& error);
// The same for a file's bytes already read (an asset from the asset root, maybe an archive).
ClipPtr decodeSound(std::string_view bytes, int sampleRate, std::string& error);

// `samples` (interleaved, `channels` of them) at `fromRate` converted to `toRate` by linear
// interpolation between neighbouring frames. Equal rates return the input unchanged.
std::vector<int16_t> resampleLinear(const std::vector<int16_t>& samples, int channels, long fromRate, long toRate);

}  // namespace engine
