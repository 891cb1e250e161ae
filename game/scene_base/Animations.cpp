/*
 * Starts looping actions on nodes handed in by the caller, changes scenes with a fade, and keeps a
 * stored flag that says whether touches are accepted. Each motion method builds one action tree,
 * hands it to the node and returns without keeping a handle to it. The flag lives in the engine's
 * store, so objects built on the same engine share it, and constructing another one sets it back
 * to true.
 */
#include "game/scene_base/Animations.h"

#include <vector>

#include "engine/action/Action.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/Keys.h"

using namespace engine::act;

namespace {
constexpr double kSceneFade = 0.5;
}

Animations::Animations(engine::Engine& engine) : loadBanner(engine), music_(engine) {
    engine.store().setBool(keys::touchState, true);
}

void Animations::scaleUpDown1(engine::Node* node, float, float, float) {
    node->runAction(forever(elasticInOut(sequence(scaleTo(0.8, 0.6f, 0.9f), scaleTo(0.75, 1.0f)))));
}

void Animations::scaleUpDown(engine::Node* node, float d, float s1, float s2) {
    node->runAction(forever(bounceInOut(sequence(wait(d), scaleTo(d, s1), wait(d), scaleTo(d, s2)))));
}

void Animations::shakeNode(engine::Node* node, float dx, float dy, float t) {
    node->runAction(forever(sequence(moveBy(t, {dx, dy}), moveBy(t, {-dx, -dy}))));
}

// The easing wraps the whole sequence, so it shapes both moves as one stretch of 2t seconds
// instead of easing each leg.
void Animations::shakeNodeEase(engine::Node* node, float dx, float dy, float t) {
    node->runAction(forever(exponentialInOut(sequence(moveBy(t, {dx, dy}), moveBy(t, {-dx, -dy})))));
}

void Animations::eyeBlink(engine::Node* node, float hold) {
    node->runAction(forever(sequence(fadeIn(0.05), wait(hold), fadeOut(0.05), wait(5.0))));
}

// With count 4, forward lists images 1, 2, 3 and reverse lists 3, 2, 1, 0. With count 1, forward
// lists none and reverse lists image 0.
void Animations::playAnimation(engine::Node* node, int count, const std::string& prefix, float frameDelay,
                               int repeats, bool reverse) {
    std::vector<engine::ImageRef> images;
    if (reverse) {
        for (int i = count - 1; i >= 0; --i) images.push_back(engine::ImageRef::file(prefix + std::to_string(i) + ".png"));
    } else {
        for (int i = 1; i < count; ++i) images.push_back(engine::ImageRef::file(prefix + std::to_string(i) + ".png"));
    }
    node->runAction(frames(std::move(images), frameDelay, repeats));
}

void Animations::runScene(engine::Scene* scene) { engine().stage().replace(scene, kSceneFade); }

void Animations::enableSceneTouch() { engine().store().setBool(keys::touchState, true); }

void Animations::disableSceneTouch() { engine().store().setBool(keys::touchState, false); }

bool Animations::isSceneTouchEnable() { return engine().store().getBool(keys::touchState, true); }
