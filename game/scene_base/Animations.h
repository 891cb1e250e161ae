#pragma once
// The looping animations that give the game its bouncing, wobbling and blinking look, the
// frame-by-frame image animation, the scene change with a fade, and the touch gate. Each
// animation is started on the node passed in, beside whatever the node already runs.

#include <string>

#include "game/scene_base/Music.h"
#include "game/scene_base/loadBanner.h"

namespace engine {
class Node;
class Scene;
}  // namespace engine

class Animations : public loadBanner {
public:
    // Reopens the touch gate: every scene and overlay object does this when it is made.
    explicit Animations(engine::Engine& engine);

    // Forever: squash to 0.6 x 0.9 over 0.8 s and back to 1 over 0.75 s, under an elastic
    // ease-in-out. The three numbers are accepted and change nothing.
    void scaleUpDown1(engine::Node* node, float a, float b, float c);
    // Forever: wait d, scale to s1 over d, wait d, scale to s2 over d, under a bounce ease-in-out.
    void scaleUpDown(engine::Node* node, float d, float s1, float s2);
    // Forever: move by (dx, dy) over t and back over t.
    void shakeNode(engine::Node* node, float dx, float dy, float t);
    // As shakeNode, the pair of moves under an exponential ease-in-out.
    void shakeNodeEase(engine::Node* node, float dx, float dy, float t);
    // Forever: fade in over 0.05 s, wait `hold`, fade out over 0.05 s, wait 5 s.
    void eyeBlink(engine::Node* node, float hold);
    // Shows prefix + n + ".png" one every frameDelay seconds, `repeats` times, and stays on
    // the last frame shown: frames 1 to count - 1 forward, or count - 1 down to 0 in reverse.
    void playAnimation(engine::Node* node, int count, const std::string& prefix, float frameDelay, int repeats,
                       bool reverse);
    // Replaces the running scene with `scene` under a 0.5 s fade through black.
    void runScene(engine::Scene* scene);

    // The touch gate: the store's "touchState".
    void enableSceneTouch();
    void disableSceneTouch();
    bool isSceneTouchEnable();

protected:
    Music music_;
};
