#pragma once
// The second scene of every launch: the maker's animated logo with a jingle and two particle
// bursts. It resets the promotion keys, starts the promotion fetch, and after a fixed time
// fades to the main menu. It registers no listener, so it cannot be skipped.

#include "game/scene_base/loadAd.h"

namespace engine {
class Node;
class ParticleSystem;
class Timeline;
}  // namespace engine

class Splash : public loadAd {
  public:
    using loadAd::loadAd;
    static engine::Scene* createScene(engine::Engine& engine);
    static Splash* create(engine::Engine& engine);
    bool init() override;
    // Runs the logo show: the logo animation, then the bursts and the jingle.
    void onEntryFinished() override;
    // Schedules the hand-over to the main menu, once.
    void loadNextScene();

    bool leaving() const { return leaving_; }

    // Children of the layer, owned by the tree.
    engine::Node* logoNode = nullptr;
    engine::Timeline* logoTimeline = nullptr;
    engine::ParticleSystem* podiumBurst = nullptr;
    engine::ParticleSystem* candyBurst = nullptr;

  private:
    bool leaving_ = false;
};
