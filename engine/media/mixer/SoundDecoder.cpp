#include "engine/media/mixer/SoundDecoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/platform/FileSystem.h"

namespace engine {
namespace {

// The library's global set-up; a no-op in recent versions, required by older ones.
void initDecoderLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

struct HandleCloser {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleCloser>;

// The file's bytes as the decoder reads them: like a file descriptor over memory.
struct MemoryStream {
    const char* data = nullptr;
    size_t size = 0;
    size_t at = 0;
};

mpg123_ssize_t readStream(void* handle, void* into, size_t count) {
    auto* s = static_cast<MemoryStream*>(handle);
    const size_t n = std::min(count, s->size - s->at);
    std::memcpy(into, s->data + s->at, n);
    s->at += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t seekStream(void* handle, off_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(handle);
    const auto size = static_cast<off_t>(s->size);
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(s->at) : whence == SEEK_END ? size : -1;
    if (base < 0 || offset < -base || offset > size - base) return -1;
    s->at = static_cast<size_t>(base + offset);
    return base + offset;
}

}  // namespace

std::vector<int16_t> resampleLinear(const std::vector<int16_t>& samples, int channels, long fromRate, long toRate) {
    if (fromRate == toRate || channels <= 0 || fromRate <= 0 || toRate <= 0) return samples;
    const auto ch = static_cast<size_t>(channels);
    const uint64_t inFrames = samples.size() / ch;
    if (inFrames == 0) return {};
    const auto from = static_cast<uint64_t>(fromRate);
    const auto to = static_cast<uint64_t>(toRate);
    // As many output frames as cover the input's duration.
    const uint64_t outFrames = (inFrames * to + from - 1) / from;
    std::vector<int16_t> out(outFrames * ch);
    for (uint64_t j = 0; j < outFrames; ++j) {
        // Output frame j sits at input position j * from / to: an index and a remainder in
        // units of 1/to, so the weights are exact integers.
        const uint64_t num = j * from;
        const uint64_t idx = num / to;
        const auto frac = static_cast<int64_t>(num % to);
        const uint64_t next = idx + 1 < inFrames ? idx + 1 : inFrames - 1;  // the last frame holds
        for (size_t c = 0; c < ch; ++c) {
            const int64_t a = samples[idx * ch + c];
            const int64_t b = samples[next * ch + c];
            const int64_t scaled = a * (static_cast<int64_t>(to) - frac) + b * frac;
            // Rounded to the nearest, halves away from zero; stays within a and b.
            const int64_t half = static_cast<int64_t>(to) / 2;
            const int64_t value = scaled >= 0 ? (scaled + half) / static_cast<int64_t>(to)
                                              : -((-scaled + half) / static_cast<int64_t>(to));
            out[j * ch + c] = static_cast<int16_t>(value);
        }
    }
    return out;
}

ClipPtr decodeSoundFile(const std::string& path, int sampleRate, std::string& error) {
    auto bytes = readWholeFile(path);
    if (!bytes) {
        error = "cannot read the file";
        return nullptr;
    }
    return decodeSound(*bytes, sampleRate, error);
}

ClipPtr decodeSound(std::string_view bytes, int sampleRate, std::string& error) {
    initDecoderLibrary();
    int err = MPG123_OK;
    Handle h(mpg123_new(nullptr, &err));
    if (!h) {
        error = std::string("no decoder: ") + mpg123_plain_strerror(err);
        return nullptr;
    }
    // No printouts of the library's own on stderr; its errors come back to us.
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Any sample rate, mono or stereo, always as 16-bit signed samples; read from memory.
    MemoryStream stream{bytes.data(), bytes.size(), 0};
    if (mpg123_format_none(h.get()) != MPG123_OK ||
        mpg123_format2(h.get(), 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_replace_reader_handle(h.get(), readStream, seekStream, nullptr) != MPG123_OK ||
        mpg123_open_handle(h.get(), &stream) != MPG123_OK) {
        error = mpg123_strerror(h.get());
        return nullptr;
    }

    // The format of the first frame (this reads up to it); a file with none holds no audio.
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(h.get(), &rate, &channels, &encoding) != MPG123_OK) {
        error = mpg123_strerror(h.get());
        return nullptr;
    }
    std::vector<int16_t> pcm;
    std::vector<int16_t> block((mpg123_outblock(h.get()) + 1) / sizeof(int16_t));
    for (;;) {
        size_t done = 0;
        int rc = mpg123_read(h.get(), block.data(), block.size() * sizeof(int16_t), &done);
        if (rc == MPG123_NEW_FORMAT) {
            long newRate = 0;
            int newChannels = 0;
            mpg123_getformat(h.get(), &newRate, &newChannels, &encoding);
            if (newRate != rate || newChannels != channels) {
                // A stream that changes its format midway: the part in the first format is kept.
                break;
            }
            continue;
        }
        if (done > 0) {
            pcm.insert(pcm.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(done / sizeof(int16_t)));
        }
        if (rc == MPG123_DONE) break;
        if (rc != MPG123_OK) {
            if (pcm.empty()) {
                error = mpg123_strerror(h.get());
                return nullptr;
            }
            break;  // broken off after some audio: what decoded plays
        }
    }
    if (channels < 1 || channels > 2 || rate <= 0 || pcm.size() < static_cast<size_t>(channels)) {
        error = "no audio frames in the file";
        return nullptr;
    }
    pcm.resize(pcm.size() - pcm.size() % static_cast<size_t>(channels));

    auto clip = std::make_shared<SoundClip>();
    clip->channels = channels;
    clip->samples = resampleLinear(pcm, channels, rate, sampleRate);
    clip->samples.shrink_to_fit();
    return clip;
}

}  // namespace engine
