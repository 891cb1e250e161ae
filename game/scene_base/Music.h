#pragma once
// Background music and sound effects through the engine's audio player, under the two sound
// switches as they stood when this object was made ("soundState": music, "effectState":
// effects). The switches are not read again later.

#include <string>

#include "engine/media/Audio.h"

namespace engine {
class Engine;
class KeyValueStore;
}

class Music {
public:
    // Reads the two switches (absent: off) and sets the music volume to 1 or 0. The player
    // and the store are those of `engine`.
    explicit Music(engine::Engine& engine);
    virtual ~Music() = default;

    // Starts `file` as looping background music when music is on.
    void playbackGroundMusic(const std::string& file);
    // Sets the background-music volume (0..1), whatever the switch says.
    void setbackGroundMusicVolume(float volume);
    // Plays an effect (pitch 1, pan 0, gain 1) when effects are on; returns its id, else 0.
    engine::EffectId playEffect(const std::string& file, bool loop = false);
    // Stops every playing effect.
    void stopAllEffect();

    bool musicOn() const { return musicOn_; }
    bool effectsOn() const { return effectsOn_; }

private:
    bool musicOn_ = false;
    bool effectsOn_ = false;
    engine::Engine& engine_;
    engine::KeyValueStore* store_ = nullptr;
};
