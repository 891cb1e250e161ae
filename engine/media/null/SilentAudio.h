#pragma once
// Audio that plays nothing: what an engine gets when its configuration names no backend.
// It remembers the music volume so that settings screens still read back what they set.

#include "engine/media/Audio.h"

namespace engine {

class SilentAudio final : public Audio {
public:
    void playMusic(std::string_view, bool) override {}
    void stopMusic() override {}
    void setMusicVolume(float v) override { volume_ = v < 0 ? 0 : (v > 1 ? 1 : v); }
    float musicVolume() const override { return volume_; }
    EffectId playEffect(std::string_view, bool, float, float, float) override { return 0; }
    void stopEffect(EffectId) override {}
    void stopAllEffects() override {}

private:
    float volume_ = 1;
};

}  // namespace engine
