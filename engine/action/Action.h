#pragma once
// Timed actions that change a node over time, instant actions, and their composition.
//
// Time carries over exactly: when a step ends in the middle of a frame, the rest of that
// frame's time flows into the next step, so the steps of a sequence land in the frame in
// which their summed time falls, however long the sequence is. A step takes its start state
// (position, scale, ...) when it starts, not when it is built.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

// Tolerance for "this step has ended": frame sums such as 30 x (1/30) land on 1.0.
constexpr double kTimeEpsilon = 1e-7;

class Action : public Ref {
public:
    // Binds to a node and takes the start state. Called again when a repeat restarts it.
    virtual void start(Node* target);
    // Advances by dt. Returns the unused time (>= 0) once the action has finished during this
    // call, or a negative value while it is still running.
    virtual double advance(double dt) = 0;
    // Called when the action is removed before its end; composites stop their children.
    virtual void stop();
    bool isDone() const { return done_; }
    // Whether it was stopped from outside (for example by a call step of its own sequence).
    bool isStopped() const { return stopped_; }
    Node* target() const { return target_; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

protected:
    Node* target_ = nullptr;
    bool done_ = false;
    bool stopped_ = false;
    int tag_ = -1;
};

// An action of known length. update(t) applies the state at fraction t of the duration:
// 0 at the start, 1 at the end (eased composites may pass values outside 0..1).
class TimedAction : public Action {
public:
    double duration() const { return duration_; }
    void start(Node* target) override;
    double advance(double dt) override;
    virtual void update(float t) = 0;

protected:
    explicit TimedAction(double duration) : duration_(duration < 0 ? 0 : duration) {}
    double duration_;
    double elapsed_ = 0;
};

// Zero-length action: fires once.
class InstantAction : public TimedAction {
public:
    void start(Node* target) override;
    void update(float t) override;

protected:
    InstantAction() : TimedAction(0) {}
    virtual void fire() = 0;

private:
    bool fired_ = false;
};

// ---- instant actions
class CallAction : public InstantAction {
public:
    explicit CallAction(std::function<void()> fn) : fn_(std::move(fn)) {}

protected:
    void fire() override {
        if (fn_) fn_();
    }

private:
    std::function<void()> fn_;
};

class ShowAction : public InstantAction {
protected:
    void fire() override { target_->setVisible(true); }
};

class HideAction : public InstantAction {
protected:
    void fire() override { target_->setVisible(false); }
};

class PlaceAction : public InstantAction {
public:
    explicit PlaceAction(Vec2 p) : p_(p) {}

protected:
    void fire() override { target_->setPosition(p_); }

private:
    Vec2 p_;
};

class RemoveSelfAction : public InstantAction {
protected:
    void fire() override;
};

// ---- timed actions
class WaitAction : public TimedAction {
public:
    explicit WaitAction(double d) : TimedAction(d) {}
    void update(float) override {}
};

// Moves by an offset; adds its progress to the current position, so moves run side by side add up.
class MoveByAction : public TimedAction {
public:
    MoveByAction(double d, Vec2 delta) : TimedAction(d), delta_(delta) {}
    void start(Node* target) override;
    void update(float t) override;

protected:
    Vec2 delta_;
    float last_ = 0;
};

// Moves to a point: the offset from the position at the start.
class MoveToAction : public MoveByAction {
public:
    MoveToAction(double d, Vec2 to) : MoveByAction(d, {}), to_(to) {}
    void start(Node* target) override;
    void update(float t) override;

private:
    Vec2 to_;
};

class ScaleToAction : public TimedAction {
public:
    ScaleToAction(double d, float sx, float sy) : TimedAction(d), endX_(sx), endY_(sy) {}
    void start(Node* target) override;
    void update(float t) override;

private:
    float startX_ = 1, startY_ = 1, endX_, endY_;
};

class RotateToAction : public TimedAction {
public:
    RotateToAction(double d, float degrees) : TimedAction(d), end_(degrees) {}
    void start(Node* target) override;
    void update(float t) override;

private:
    float start_ = 0, end_, delta_ = 0;
};

// Turns by an angle; adds its progress to the current rotation.
class RotateByAction : public TimedAction {
public:
    RotateByAction(double d, float degrees) : TimedAction(d), delta_(degrees) {}
    void start(Node* target) override;
    void update(float t) override;

private:
    float delta_;
    float last_ = 0;
};

class FadeToAction : public TimedAction {
public:
    FadeToAction(double d, uint8_t opacity) : TimedAction(d), end_(opacity) {}
    void start(Node* target) override;
    void update(float t) override;

private:
    uint8_t start_ = 255, end_;
};

class TintToAction : public TimedAction {
public:
    TintToAction(double d, Color3B c) : TimedAction(d), end_(c) {}
    void start(Node* target) override;
    void update(float t) override;

private:
    Color3B start_, end_;
};

// Calls fn(target, t) with t from 0 to 1 over the duration; the hook for widget actions
// (progress bars, scroll views).
class TweenAction : public TimedAction {
public:
    TweenAction(double d, std::function<void(Node*, float)> fn) : TimedAction(d), fn_(std::move(fn)) {}
    void update(float t) override {
        if (fn_) fn_(target_, t);
    }

private:
    std::function<void(Node*, float)> fn_;
};

// Shows a list of images one after the other, `delay` seconds each, `loops` times, and stays
// on the last one shown. Image i of a loop is shown at i * delay.
class FrameAnimationAction : public TimedAction {
public:
    FrameAnimationAction(std::vector<ImageRef> frames, double delay, int loops = 1);
    void start(Node* target) override;
    void update(float t) override;

private:
    std::vector<ImageRef> frames_;
    int loops_;
    long shown_ = -1;
};

// ---- composition
class SequenceAction : public TimedAction {
public:
    explicit SequenceAction(std::vector<TimedAction*> steps);
    ~SequenceAction() override;
    void start(Node* target) override;
    double advance(double dt) override;
    void update(float t) override;
    void stop() override;

private:
    std::vector<TimedAction*> steps_;
    std::vector<double> starts_;  // start time of each step
    std::vector<bool> started_;
    size_t current_ = 0;
};

class SpawnAction : public TimedAction {
public:
    explicit SpawnAction(std::vector<TimedAction*> parts);
    ~SpawnAction() override;
    void start(Node* target) override;
    double advance(double dt) override;
    void update(float t) override;
    void stop() override;

private:
    std::vector<TimedAction*> parts_;
};

class RepeatAction : public TimedAction {
public:
    RepeatAction(TimedAction* inner, int times);
    ~RepeatAction() override;
    void start(Node* target) override;
    double advance(double dt) override;
    void update(float t) override;
    void stop() override;

private:
    TimedAction* inner_;
    int times_;
    int count_ = 0;
};

// Repeats its inner action without end.
class ForeverAction : public Action {
public:
    explicit ForeverAction(TimedAction* inner);
    ~ForeverAction() override;
    void start(Node* target) override;
    double advance(double dt) override;
    void stop() override;

private:
    TimedAction* inner_;
};

// ---- easing
enum class Easing { Linear, BounceInOut, ElasticInOut, ExponentialInOut };
// The eased fraction for t in 0..1; `period` is used by the elastic curve.
float ease(Easing curve, float t, float period = 0.3f);

class EaseAction : public TimedAction {
public:
    EaseAction(TimedAction* inner, Easing curve, float period = 0.3f);
    ~EaseAction() override;
    void start(Node* target) override;
    void update(float t) override;
    void stop() override;

private:
    TimedAction* inner_;
    Easing curve_;
    float period_;
};

// ---- builders: short names so that a scene's timed sequences read as they are described.
// Every builder returns a new autoreleased action.
namespace act {

TimedAction* wait(double seconds);
TimedAction* call(std::function<void()> fn);
TimedAction* show();
TimedAction* hide();
TimedAction* place(Vec2 p);
TimedAction* removeSelf();
TimedAction* moveTo(double seconds, Vec2 p);
TimedAction* moveBy(double seconds, Vec2 delta);
TimedAction* scaleTo(double seconds, float s);
TimedAction* scaleTo(double seconds, float sx, float sy);
TimedAction* rotateTo(double seconds, float degrees);
TimedAction* rotateBy(double seconds, float degrees);
TimedAction* fadeIn(double seconds);
TimedAction* fadeOut(double seconds);
TimedAction* fadeTo(double seconds, uint8_t opacity);
TimedAction* tintTo(double seconds, Color3B c);
TimedAction* tween(double seconds, std::function<void(Node*, float)> fn);
TimedAction* frames(std::vector<ImageRef> images, double delay, int loops = 1);
TimedAction* sequence(std::vector<TimedAction*> steps);
TimedAction* spawn(std::vector<TimedAction*> parts);
TimedAction* repeat(TimedAction* inner, int times);
Action* forever(TimedAction* inner);
TimedAction* bounceInOut(TimedAction* inner);
TimedAction* elasticInOut(TimedAction* inner, float period = 0.3f);
TimedAction* exponentialInOut(TimedAction* inner);

template <class... A>
TimedAction* sequence(TimedAction* first, A*... rest) {
    return sequence(std::vector<TimedAction*>{first, rest...});
}
template <class... A>
TimedAction* spawn(TimedAction* first, A*... rest) {
    return spawn(std::vector<TimedAction*>{first, rest...});
}

}  // namespace act
}  // namespace engine
