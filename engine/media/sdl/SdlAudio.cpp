/*
 * Plays music and effects through SDL2_mixer, reading the files through the engine's file system.
 * open() brings up SDL audio and the mixer before it constructs a player, and the destructor takes
 * them down in reverse. Music is one stream kept with the bytes it reads from, while effects are
 * decoded whole, cached by path and started on a free channel. `channelIds_` ties the two
 * numberings together: its index is the mixer channel, its value the effect id last started there,
 * or 0.
 */
#include "engine/media/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/platform/FileSystem.h"

namespace engine {
namespace {

constexpr int kInitialChannels = 16;
constexpr int kMaxChannels = 256;

// The mixer is process-wide, so only one player may hold it.
bool deviceHeld = false;

// Maps 0..1 onto the mixer's 0..128, rounding to the nearest: 0.5 gives 64.
int mixerVolume(float unit) { return static_cast<int>(std::lround(unit * MIX_MAX_VOLUME)); }

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::open(FileSystem& files) {
    if (deviceHeld) {
        log("audio: the device is already open in this process; no second SDL player");
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("audio: cannot start SDL audio: %s", SDL_GetError());
        return nullptr;
    }
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
        // Other formats may still work, so the device is opened anyway.
        log("audio: MP3 decoding is not available: %s", Mix_GetError());
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        log("audio: cannot open the audio device: %s", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // Set only once everything has opened, so a failed attempt can be repeated; the destructor
    // clears it.
    deviceHeld = true;
    return std::unique_ptr<SdlAudio>(new SdlAudio(files));
}

SdlAudio::SdlAudio(FileSystem& files) : AudioBackendBase(files) {
    int count = Mix_AllocateChannels(kInitialChannels);
    channelIds_.assign(static_cast<size_t>(count), 0);
    Mix_VolumeMusic(mixerVolume(musicVolume()));
}

SdlAudio::~SdlAudio() {
    // Playback stops before the music and chunks are freed, and they are freed before the device
    // closes, because the mixer reads from them while they play.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    for (auto& entry : chunks_) Mix_FreeChunk(entry.second);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    deviceHeld = false;
}

bool SdlAudio::startMusic(std::string_view file, const std::string& path, bool loop) {
    // A different path is loaded in full before the current music is touched, so a file that
    // cannot be decoded returns false with the old stream intact.
    if (!music_ || musicPath_ != path) {
        // Read through the file system (the asset root may be an archive); the music streams
        // from these bytes while it plays, so they are kept beside it.
        auto bytes = std::make_unique<std::string>();
        if (auto read = files().readResolved(path)) *bytes = std::move(*read);
        Mix_Music* loaded = bytes->empty() ? nullptr
                                           : Mix_LoadMUS_RW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1);
        if (!loaded) {
            log("audio: cannot decode music %s: %s", path.c_str(), bytes->empty() ? "cannot read the file" : Mix_GetError());
            return false;
        }
        Mix_HaltMusic();
        // The old music is freed before `musicBytes_` is replaced, since it streams from those
        // bytes until then.
        if (music_) Mix_FreeMusic(music_);
        music_ = loaded;
        musicBytes_ = std::move(bytes);
        musicPath_ = path;
    } else {
        // The same file again starts over from the beginning.
        Mix_HaltMusic();
    }
    // Here the count is of plays, so 1 means once; Mix_PlayChannel counts repeats, so there once
    // is 0.
    if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0) {
        log("audio: cannot play music %s: %s", path.c_str(), Mix_GetError());
        return false;
    }
    Mix_VolumeMusic(mixerVolume(musicVolume()));
    return true;
}

void SdlAudio::haltMusic() { Mix_HaltMusic(); }

void SdlAudio::applyMusicVolume(float volume) { Mix_VolumeMusic(mixerVolume(volume)); }

bool SdlAudio::isMusicPlaying() const { return Mix_PlayingMusic() != 0; }

Mix_Chunk* SdlAudio::chunkFor(const std::string& path) {
    if (auto it = chunks_.find(path); it != chunks_.end()) return it->second;
    if (undecodable_.count(path)) return nullptr;
    auto bytes = files().readResolved(path);
    // The chunk holds its own decoded samples, so `bytes` can go when this returns, unlike the
    // music's. The last argument, 1, has the mixer close the SDL_RWops itself.
    Mix_Chunk* chunk =
        bytes && !bytes->empty() ? Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1) : nullptr;
    if (!chunk) {
        // Logged once; the file is not tried again in this run.
        log("audio: cannot decode sound effect %s: %s", path.c_str(), Mix_GetError());
        undecodable_.insert(path);
        return nullptr;
    }
    chunks_.emplace(path, chunk);
    return chunk;
}

bool SdlAudio::startEffect(EffectId id, const EffectRequest& request) {
    if (request.pitch != 1.0f && !pitchWarned_) {
        log("audio: pitch %g is not supported; effects play at their own pitch", static_cast<double>(request.pitch));
        pitchWarned_ = true;
    }
    Mix_Chunk* chunk = chunkFor(request.path);
    if (!chunk) return false;

    // A free channel is chosen first so that its volume and panning are in place before the
    // first samples are mixed.
    int channel = Mix_GroupAvailable(-1);
    // Grows by doubling only when every channel is busy: 16, 32, 64, 128, then 256, where it
    // stops. New channels start with id 0, and channels already playing keep their numbers.
    if (channel < 0 && static_cast<int>(channelIds_.size()) < kMaxChannels) {
        int count = Mix_AllocateChannels(std::min(kMaxChannels, static_cast<int>(channelIds_.size()) * 2));
        channelIds_.resize(static_cast<size_t>(count), 0);
        channel = Mix_GroupAvailable(-1);
    }
    if (channel < 0) {
        log("audio: all %zu effect channels are busy; %s not played", channelIds_.size(), request.path.c_str());
        return false;
    }
    Mix_Volume(channel, mixerVolume(request.gain));
    // Balance: the side away from the pan fades out; centre (255, 255) removes the effect.
    auto left = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f - request.pan)));
    // With a pan of 0.5, left is 127.5 rounded to 128 and right is capped at 255. The pan must lie
    // within -1 to 1, or one side turns negative and no longer fits a Uint8.
    auto right = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f + request.pan)));
    Mix_SetPanning(channel, left, right);
    if (Mix_PlayChannel(channel, chunk, request.loop ? -1 : 0) < 0) {
        log("audio: cannot play sound effect %s: %s", request.path.c_str(), Mix_GetError());
        return false;
    }
    // Overwrites the id of the effect that last used this channel, so a late haltEffect() for that
    // one finds nothing and leaves the new effect alone.
    channelIds_[static_cast<size_t>(channel)] = id;
    return true;
}

// An id stays here after its effect ends by itself, so a match does not mean it is still sounding;
// isEffectPlaying() asks the mixer as well. It also screens out id 0, which would match a channel
// with no effect.
int SdlAudio::channelOf(EffectId id) const {
    auto it = std::find(channelIds_.begin(), channelIds_.end(), id);
    return it == channelIds_.end() ? -1 : static_cast<int>(it - channelIds_.begin());
}

bool SdlAudio::isEffectPlaying(EffectId id) const {
    int channel = id == 0 ? -1 : channelOf(id);
    return channel >= 0 && Mix_Playing(channel) != 0;
}

double SdlAudio::musicPosition() const {
    if (!music_ || !isMusicPlaying()) return 0.0;
    // The mixer reports -1 when the decoder cannot tell the position, which becomes 0 here.
    return std::max(0.0, Mix_GetMusicPosition(music_));
}

// A volume of -1 queries the setting without changing it.
int SdlAudio::mixerMusicVolume() const { return Mix_VolumeMusic(-1); }

int SdlAudio::mixerEffectVolume(EffectId id) const {
    if (!isEffectPlaying(id)) return -1;
    return Mix_Volume(channelOf(id), -1);
}

void SdlAudio::haltEffect(EffectId id) {
    int channel = channelOf(id);
    if (channel < 0) return;
    Mix_HaltChannel(channel);
    channelIds_[static_cast<size_t>(channel)] = 0;
}

// Channel -1 stands for all channels; the ids are cleared with them so that none is found
// afterwards.
void SdlAudio::haltAllEffects() {
    Mix_HaltChannel(-1);
    std::fill(channelIds_.begin(), channelIds_.end(), 0);
}

}  // namespace engine
