#pragma once
// The real audio player, on SDL2_mixer: one music stream and mixer channels for effects.
// MP3 is decoded by the mixer. Decoded effects stay cached by path for the player's life.
// SDL2_mixer cannot change pitch: effects always play at their own pitch (another pitch
// is logged once). Only one SdlAudio can be open at a time (the mixer is process-wide).

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/media/AudioBackendBase.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace engine {

class SdlAudio final : public AudioBackendBase {
public:
    // Opens the default audio device; nullptr (logged with the reason) when there is none,
    // so the caller can fall back to the recording player.
    static std::unique_ptr<SdlAudio> open(FileSystem& files);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Whether the effect `id` is still sounding on its channel.
    bool isEffectPlaying(EffectId id) const;
    // Whether background music is playing.
    bool isMusicPlaying() const;
    // Seconds into the music stream now playing; 0 when none plays or the decoder cannot tell.
    double musicPosition() const;
    // The mixer's music volume (0..128), as the device uses it.
    int mixerMusicVolume() const;
    // The mixer volume (0..128) of the channel that plays effect `id`; -1 when it is not playing.
    int mixerEffectVolume(EffectId id) const;
    // How many decoded effects are cached.
    size_t cachedEffectCount() const { return chunks_.size(); }

protected:
    bool startMusic(std::string_view file, const std::string& path, bool loop) override;
    void haltMusic() override;
    void applyMusicVolume(float volume) override;
    bool startEffect(EffectId id, const EffectRequest& request) override;
    void haltEffect(EffectId id) override;
    void haltAllEffects() override;

private:
    explicit SdlAudio(FileSystem& files);
    // The decoded effect for `path`, decoding it on first use; nullptr when undecodable.
    Mix_Chunk* chunkFor(const std::string& path);
    int channelOf(EffectId id) const;

    std::map<std::string, Mix_Chunk*, std::less<>> chunks_;
    std::set<std::string, std::less<>> undecodable_;
    std::vector<EffectId> channelIds_;  // the effect id last started on each channel
    _Mix_Music* music_ = nullptr;
    std::unique_ptr<std::string> musicBytes_;  // what music_ streams from
    std::string musicPath_;
    bool pitchWarned_ = false;
};

}  // namespace engine
