/*
 * Replaces one retained scene with another and works out what to draw in the meantime. replace
 * enters the new scene at once and holds it in incoming_ while stepTransition adds up frame time;
 * finishTransition then moves it to running_ and lets the old scene go. sceneToDraw and fadeAmount
 * only read the elapsed time, so the scene changes just as the black overlay is at its fullest.
 */
#include "engine/runtime/Stage.h"

#include <algorithm>

#include "engine/core/Trace.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Scene.h"

namespace engine {

Stage::~Stage() { clear(); }

void Stage::clear() {
    for (Scene** s : {&incoming_, &running_}) {
        if (!*s) continue;
        Scene* scene = *s;
        *s = nullptr;
        // A scene on its way out has already had onExit from replace, so the check keeps it from
        // running twice.
        if (scene->isRunning()) scene->onExit();
        scene->cleanup();
        scene->release();
    }
}

void Stage::traceScene(Scene* scene, const char* phase) {
    emitTrace(TraceEvent("scene").str("name", scene->className()).str("phase", phase));
}

void Stage::runFirst(Scene* scene) {
    if (!scene) return;
    if (running_ || incoming_) {
        replace(scene, 0);
        return;
    }
    scene->retain();
    running_ = scene;
    Engine::get().events().setRoot(scene);
    traceScene(scene, "enter");
    scene->onEnter();
    traceScene(scene, "shown");
    scene->onEntryFinished();
}

void Stage::replace(Scene* scene, double seconds) {
    if (!scene) return;
    // Retained before an older scene is released, because that release might drop the last other
    // reference to it.
    scene->retain();
    if (incoming_) {
        // A replacement during a transition: drop the earlier outgoing scene now.
        Scene* old = running_;
        running_ = incoming_;
        incoming_ = nullptr;
        if (old) {
            if (old->isRunning()) old->onExit();
            old->cleanup();
            old->release();
        }
    }
    // The outgoing scene stops hearing input and running actions; it stays drawn until the middle.
    if (running_ && running_->isRunning()) running_->onExit();
    incoming_ = scene;
    transitionLength_ = std::max(0.0, seconds);
    transitionElapsed_ = 0;
    transitionFresh_ = actionsRunning_;
    Engine::get().events().setRoot(scene);
    traceScene(scene, "enter");
    scene->onEnter();
    if (transitionLength_ <= 0) finishTransition();
}

void Stage::stepTransition(double dt) {
    if (!incoming_) return;
    // A transition begun by an action does not count the frame it began in: the incoming
    // scene's actions start with the next frame too.
    if (transitionFresh_) {
        transitionFresh_ = false;
        return;
    }
    transitionElapsed_ += dt;
    // The tolerance lets frame times that sum to just under the length, through rounding, finish
    // in this frame and not one later.
    if (transitionElapsed_ >= transitionLength_ - 1e-7) finishTransition();
}

void Stage::finishTransition() {
    Scene* old = running_;
    running_ = incoming_;
    incoming_ = nullptr;
    if (old) {
        // No onExit here: replace called it when the transition began.
        old->cleanup();
        old->release();
    }
    traceScene(running_, "shown");
    running_->onEntryFinished();
}

Scene* Stage::sceneToDraw() const {
    if (!incoming_) return running_;
    return (transitionElapsed_ < transitionLength_ / 2 && running_) ? running_ : incoming_;
}

float Stage::fadeAmount() const {
    if (!incoming_ || transitionLength_ <= 0) return 0;
    double half = transitionLength_ / 2;
    double t = transitionElapsed_;
    // Rises to 1 at the middle and falls back: for a length of 0.5, both 0.1 and 0.4 elapsed give
    // 0.4.
    double a = t < half ? t / half : (transitionLength_ - t) / half;
    return static_cast<float>(std::clamp(a, 0.0, 1.0));
}

Vec2 Stage::windowToDesign(Vec2 pixel) const {
    // Flips y as well as scaling: with a 1280 x 1920 window over a 640 x 960 design, pixel (100,
    // 200) becomes (50, 860).
    return {pixel.x / scaleX(), designSize_.height - pixel.y / scaleY()};
}

Vec2 Stage::designToWindow(Vec2 point) const {
    return {point.x * scaleX(), (designSize_.height - point.y) * scaleY()};
}

}  // namespace engine
