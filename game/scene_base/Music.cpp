/*
 * Passes sound requests to the engine's audio player under two switches read once in the
 * constructor; setting the volume and stopping effects ignore them.
 */
#include "game/scene_base/Music.h"

#include "engine/runtime/Engine.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/Keys.h"

Music::Music(engine::Engine& engine) : engine_(engine), store_(&engine_.store()) {
    musicOn_ = store_->getBool(keys::soundState);
    effectsOn_ = store_->getBool(keys::effectState);
    engine_.audio().setMusicVolume(musicOn_ ? 1.0f : 0.0f);
}

void Music::playbackGroundMusic(const std::string& file) {
    if (musicOn_) engine_.audio().playMusic(file, true);
}

void Music::setbackGroundMusicVolume(float volume) { engine_.audio().setMusicVolume(volume); }

engine::EffectId Music::playEffect(const std::string& file, bool loop) {
    // A caller that keeps the id must allow for 0, which here means nothing was started.
    if (!effectsOn_) return 0;
    return engine_.audio().playEffect(file, loop, 1.0f, 0.0f, 1.0f);
}

void Music::stopAllEffect() { engine_.audio().stopAllEffects(); }
