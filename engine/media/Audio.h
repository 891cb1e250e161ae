#pragma once
// The audio player: one looping background-music channel and any number of sound effects.
// Backends: sdl/ (a real device), mixer/ (a software mix the host pulls: the JNI library),
// recording/ (tests and the headless runner), null/ (silence).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Trace.h"

namespace engine {

using EffectId = uint32_t;  // 0 is never a valid id

class Audio : public Traced {
public:
    virtual ~Audio() = default;

    // Starts `file` as the background music; the file already playing restarts from the start.
    virtual void playMusic(std::string_view file, bool loop) = 0;
    virtual void stopMusic() = 0;
    // Volume 0..1 (clamped).
    virtual void setMusicVolume(float volume) = 0;
    virtual float musicVolume() const = 0;

    // Plays an effect; returns its id, or 0 when nothing plays (a missing or undecodable file).
    virtual EffectId playEffect(std::string_view file, bool loop, float pitch, float pan, float gain) = 0;
    virtual void stopEffect(EffectId id) = 0;
    virtual void stopAllEffects() = 0;

    // Gets `file` ready to play (decodes it in the background where the player decodes), so
    // that its first play need not wait; nothing is traced, and a missing file is left for
    // the play to report.
    virtual void preload(std::string_view file) { (void)file; }
    // Lets go of what the player keeps and can make again (decoded sounds); what plays goes on.
    // Returns the bytes let go.
    virtual size_t purgeCaches() { return 0; }
};

}  // namespace engine
