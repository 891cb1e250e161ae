/*
 * Changes nodes over time and combines such changes in sequence, side by side, repeated or eased.
 * A timed action can be driven in two ways: advance(dt) adds frame time, while update(t) sets the
 * state at a fraction. Sequence, spawn and repeat implement both, because an ease runs its inner
 * action through update() alone. start() must come first, since it binds the node and takes the
 * start state; repeats call it again for each round. Looping composites check stopped_ after
 * running a child, so a step can end the action it belongs to.
 */
#include "engine/action/Action.h"

#include <algorithm>
#include <cmath>

namespace engine {

// ---- Action

void Action::start(Node* target) {
    // The target is a plain pointer, so an action does not keep its node alive. Both flags are
    // cleared because a repeat starts the same object again.
    target_ = target;
    done_ = false;
    stopped_ = false;
}

void Action::stop() { stopped_ = true; }

// ---- TimedAction

void TimedAction::start(Node* target) {
    Action::start(target);
    elapsed_ = 0;
}

// Hands back the time past the end: with a duration of 1.0, going from 0.9 by 0.25 returns 0.15. A
// zero duration takes the first branch for any dt >= 0, so the division below is not reached with
// it.
double TimedAction::advance(double dt) {
    elapsed_ += dt;
    if (elapsed_ >= duration_ - kTimeEpsilon) {
        update(1.0f);
        done_ = true;
        // The end may be met up to kTimeEpsilon early, which makes the difference slightly
        // negative; without the clamp the caller would read that as still running.
        return std::max(0.0, elapsed_ - duration_);
    }
    update(static_cast<float>(elapsed_ / duration_));
    return -1;
}

// ---- InstantAction

void InstantAction::start(Node* target) {
    TimedAction::start(target);
    fired_ = false;
}

// An eased sequence can call update() many times on one step; fired_ lets only the first call
// since start() through, whatever t is.
void InstantAction::update(float) {
    if (fired_) return;
    fired_ = true;
    fire();
}

void RemoveSelfAction::fire() {
    // Keep the node alive until this call returns; the action manager holds the action.
    RefPtr<Node> keep(target_);
    target_->removeFromParent(true);
}

// ---- moves, scales, turns, fades

void MoveByAction::start(Node* target) {
    TimedAction::start(target);
    last_ = 0;
}

void MoveByAction::update(float t) {
    target_->setPosition(target_->position() + delta_ * (t - last_));
    last_ = t;
}

void MoveToAction::start(Node* target) {
    MoveByAction::start(target);
    delta_ = to_ - target->position();
}

void MoveToAction::update(float t) {
    MoveByAction::update(t);
    // Land exactly on the goal unless another action moved the node meanwhile.
    if (t == 1.0f) {
        Vec2 p = target_->position();
        if (std::fabs(p.x - to_.x) < 1e-3f && std::fabs(p.y - to_.y) < 1e-3f) target_->setPosition(to_);
    }
}

void ScaleToAction::start(Node* target) {
    TimedAction::start(target);
    startX_ = target->scaleX();
    startY_ = target->scaleY();
}

void ScaleToAction::update(float t) {
    target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

void RotateToAction::start(Node* target) {
    TimedAction::start(target);
    start_ = target->rotation();
    // Turn the short way round.
    float diff = std::fmod(end_ - start_, 360.0f);
    // fmod keeps the sign of its first argument, so diff lies between -360 and 360 and one
    // correction is enough. From 350 to 10 gives -340, then 20, and the node ends at 370 rather
    // than 10.
    if (diff > 180) diff -= 360;
    if (diff < -180) diff += 360;
    delta_ = diff;
}

void RotateToAction::update(float t) { target_->setRotation(start_ + delta_ * t); }

void RotateByAction::start(Node* target) {
    TimedAction::start(target);
    last_ = 0;
}

void RotateByAction::update(float t) {
    target_->setRotation(target_->rotation() + delta_ * (t - last_));
    last_ = t;
}

namespace {
// The clamp matters when an easing curve overshoots: from 200 to 255 at t = 1.2 gives 266, which
// does not fit in a byte.
uint8_t lerpByte(uint8_t a, uint8_t b, float t) {
    float v = a + (static_cast<float>(b) - a) * t;
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
}  // namespace

void FadeToAction::start(Node* target) {
    TimedAction::start(target);
    start_ = target->opacity();
}

void FadeToAction::update(float t) { target_->setOpacity(lerpByte(start_, end_, t)); }

void TintToAction::start(Node* target) {
    TimedAction::start(target);
    start_ = target->color();
}

void TintToAction::update(float t) {
    target_->setColor({lerpByte(start_.r, end_.r, t), lerpByte(start_.g, end_.g, t), lerpByte(start_.b, end_.b, t)});
}

// ---- frame animation

FrameAnimationAction::FrameAnimationAction(std::vector<ImageRef> frames, double delay, int loops)
    : TimedAction(delay * static_cast<double>(frames.size()) * std::max(loops, 1)),
      frames_(std::move(frames)),
      loops_(std::max(loops, 1)) {}

void FrameAnimationAction::start(Node* target) {
    TimedAction::start(target);
    shown_ = -1;
}

// Steps count images across all loops. Four images in two loops make 8 steps: t = 0.5 is step 4,
// image 0 again, and t = 1 is held at step 7, the last image. The added 1e-4 keeps a product just
// under a whole number from showing the previous image.
void FrameAnimationAction::update(float t) {
    if (frames_.empty()) return;
    long n = static_cast<long>(frames_.size());
    long total = n * loops_;
    long step = t >= 1.0f ? total - 1 : std::clamp(static_cast<long>(std::floor(t * total + 1e-4)), 0L, total - 1);
    if (step == shown_) return;
    shown_ = step;
    target_->showImage(frames_[static_cast<size_t>(step % n)]);
}

// ---- sequence

SequenceAction::SequenceAction(std::vector<TimedAction*> steps) : TimedAction(0), steps_(std::move(steps)) {
    std::erase(steps_, nullptr);
    double t = 0;
    for (TimedAction* s : steps_) {
        s->retain();
        starts_.push_back(t);
        t += s->duration();
    }
    duration_ = t;
    started_.assign(steps_.size(), false);
}

SequenceAction::~SequenceAction() {
    for (TimedAction* s : steps_) s->release();
}

void SequenceAction::start(Node* target) {
    TimedAction::start(target);
    current_ = 0;
    started_.assign(steps_.size(), false);
    if (!steps_.empty()) {
        started_[0] = true;
        steps_[0]->start(target);
    }
}

// Feeds a step's unused time into the next one. If 0.1 of a step is left and dt is 0.3, the next
// step starts and runs 0.2 in the same call. Several zero-length steps can therefore fire in one
// frame.
double SequenceAction::advance(double dt) {
    if (steps_.empty()) {
        done_ = true;
        return dt;
    }
    elapsed_ += dt;
    double left = dt;
    while (true) {
        double rest = steps_[current_]->advance(left);
        // A call step may have stopped this sequence; the steps after it must then not start, and
        // done_ stays false.
        if (rest < 0 || stopped_) return -1;
        if (++current_ == steps_.size()) {
            done_ = true;
            return rest;
        }
        started_[current_] = true;
        steps_[current_]->start(target_);
        left = rest;
    }
}

// Jumps to the step at fraction t, for a parent that drives this sequence by update(). An easing
// curve may skip steps, go back or leave 0..1, so steps in between are finished or undone first.
void SequenceAction::update(float t) {
    if (steps_.empty()) return;
    double time = t * duration_;
    // The step that holds this moment (the last one for t >= 1).
    size_t k = 0;
    if (t >= 1.0f) {
        k = steps_.size() - 1;
    } else {
        while (k + 1 < steps_.size() && time >= starts_[k + 1] - kTimeEpsilon) ++k;
    }
    auto local = [&](size_t i) {
        double d = steps_[i]->duration();
        return d <= 0 ? 1.0f : static_cast<float>((time - starts_[i]) / d);
    };
    auto ensureStarted = [&](size_t i) {
        if (!started_[i]) {
            started_[i] = true;
            steps_[i]->start(target_);
        }
    };
    if (k > current_) {
        // Finish the steps passed over, in order.
        for (size_t i = current_; i < k; ++i) {
            ensureStarted(i);
            steps_[i]->update(1.0f);
            if (stopped_) return;
        }
    } else if (k < current_) {
        // An easing curve went back in time: undo the later steps to their start.
        for (size_t i = current_; i > k; --i)
            if (started_[i]) steps_[i]->update(0.0f);
    }
    // Steps that were undone stay marked as started, so coming forward again neither retakes their
    // start state nor fires an instant step twice.
    current_ = k;
    ensureStarted(k);
    // At the end, rounding could leave the last step just short of 1; max() makes it land, while
    // an overshoot still passes.
    steps_[k]->update(t >= 1.0f ? std::max(1.0f, local(k)) : local(k));
}

void SequenceAction::stop() {
    TimedAction::stop();
    // Passes the stop down to a nested composite whose own loop may be running. After the last
    // step current_ equals the size, hence the check.
    if (current_ < steps_.size()) steps_[current_]->stop();
}

// ---- spawn

SpawnAction::SpawnAction(std::vector<TimedAction*> parts) : TimedAction(0), parts_(std::move(parts)) {
    std::erase(parts_, nullptr);
    for (TimedAction* p : parts_) {
        p->retain();
        duration_ = std::max(duration_, p->duration());
    }
}

SpawnAction::~SpawnAction() {
    for (TimedAction* p : parts_) p->release();
}

void SpawnAction::start(Node* target) {
    TimedAction::start(target);
    for (TimedAction* p : parts_) p->start(target);
}

// Each unfinished part gets the whole dt and its own unused time is ignored. The remainder is
// counted from the longest part: lengths 0.5 and 1 with 1.2 elapsed return 0.2.
double SpawnAction::advance(double dt) {
    elapsed_ += dt;
    bool all = true;
    for (TimedAction* p : parts_) {
        if (!p->isDone()) p->advance(dt);
        if (stopped_) return -1;
        all = all && p->isDone();
    }
    if (!all) return -1;
    done_ = true;
    return std::max(0.0, elapsed_ - duration_);
}

void SpawnAction::update(float t) {
    double time = t * duration_;
    for (TimedAction* p : parts_) {
        double d = p->duration();
        float f = d <= 0 ? 1.0f : static_cast<float>(time / d);
        // A shorter part reaches its end early and is held there: with a total length of 2, a
        // 1-second part at t = 0.75 would otherwise get 1.5.
        if (t <= 1.0f) f = std::min(f, 1.0f);
        p->update(f);
        if (stopped_) return;
    }
}

void SpawnAction::stop() {
    TimedAction::stop();
    for (TimedAction* p : parts_) p->stop();
}

// ---- repeat

RepeatAction::RepeatAction(TimedAction* inner, int times)
    : TimedAction(inner ? inner->duration() * std::max(times, 0) : 0), inner_(inner), times_(std::max(times, 0)) {
    if (inner_) inner_->retain();
}

RepeatAction::~RepeatAction() {
    if (inner_) inner_->release();
}

void RepeatAction::start(Node* target) {
    TimedAction::start(target);
    count_ = 0;
    if (inner_ && times_ > 0) inner_->start(target);
}

// Carries unused time into the next round: an inner length of 0.4, three rounds and dt = 1 run two
// rounds and 0.2 of the third.
double RepeatAction::advance(double dt) {
    if (!inner_ || times_ == 0) {
        done_ = true;
        return dt;
    }
    elapsed_ += dt;
    double left = dt;
    while (true) {
        double rest = inner_->advance(left);
        if (rest < 0 || stopped_) return -1;
        if (++count_ == times_) {
            done_ = true;
            return rest;
        }
        inner_->start(target_);
        left = rest;
    }
}

// Rounds that t has passed are finished and restarted one by one, so relative moves add up. For
// three rounds, t = 0.5 gives 1.5: one round is completed and the second stands at 0.5.
void RepeatAction::update(float t) {
    if (!inner_ || times_ == 0) return;
    double pos = static_cast<double>(t) * times_;
    int k = t >= 1.0f ? times_ - 1 : std::clamp(static_cast<int>(std::floor(pos)), 0, times_ - 1);
    while (count_ < k) {
        inner_->update(1.0f);
        if (stopped_) return;
        inner_->start(target_);
        ++count_;
    }
    inner_->update(static_cast<float>(t >= 1.0f ? pos - k : pos - k));
}

void RepeatAction::stop() {
    TimedAction::stop();
    if (inner_) inner_->stop();
}

// ---- forever

ForeverAction::ForeverAction(TimedAction* inner) : inner_(inner) {
    if (inner_) inner_->retain();
}

ForeverAction::~ForeverAction() {
    if (inner_) inner_->release();
}

void ForeverAction::start(Node* target) {
    Action::start(target);
    if (inner_) inner_->start(target);
}

double ForeverAction::advance(double dt) {
    if (!inner_) return -1;
    double left = dt;
    // A zero-length body runs once per frame rather than spinning.
    int guard = inner_->duration() <= kTimeEpsilon ? 1 : 100000;
    // A very short body could need a huge number of rounds in one long frame; the count caps that,
    // and time left beyond it is dropped.
    while (guard-- > 0) {
        double rest = inner_->advance(left);
        if (rest < 0 || stopped_) return -1;
        inner_->start(target_);
        left = rest;
        if (left <= 0) break;
    }
    return -1;
}

void ForeverAction::stop() {
    Action::stop();
    if (inner_) inner_->stop();
}

// ---- easing

namespace {

// Four parabola pieces. 7.5625 is 2.75 squared, so the first reaches 1 at t = 1 / 2.75; the later
// ones dip to 0.75, 0.9375 and 0.984375 and meet at 1.
float bounceOut(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

}  // namespace

float ease(Easing curve, float t, float period) {
    switch (curve) {
        case Easing::Linear:
            return t;
        case Easing::BounceInOut:
            if (t < 0.5f) return (1 - bounceOut(1 - t * 2)) * 0.5f;
            return bounceOut(t * 2 - 1) * 0.5f + 0.5f;
        case Easing::ElasticInOut: {
            if (t <= 0 || t >= 1) return t;
            float p = period > 0 ? period : 0.3f * 1.5f;
            // A quarter-period shift makes the sine -1 at u = 0, where both halves then give 0.5
            // and join without a jump.
            float s = p / 4;
            float u = t * 2 - 1;
            float w = 2 * kPi / p;
            if (u < 0) return -0.5f * std::pow(2.0f, 10 * u) * std::sin((u - s) * w);
            return std::pow(2.0f, -10 * u) * std::sin((u - s) * w) * 0.5f + 1;
        }
        case Easing::ExponentialInOut:
            if (t <= 0 || t >= 1) return t;
            if (t < 0.5f) return 0.5f * std::pow(2.0f, 10 * (t * 2 - 1));
            return 0.5f * (2 - std::pow(2.0f, -10 * (t * 2 - 1)));
    }
    return t;
}

EaseAction::EaseAction(TimedAction* inner, Easing curve, float period)
    : TimedAction(inner ? inner->duration() : 0), inner_(inner), curve_(curve), period_(period) {
    if (inner_) inner_->retain();
}

EaseAction::~EaseAction() {
    if (inner_) inner_->release();
}

void EaseAction::start(Node* target) {
    TimedAction::start(target);
    if (inner_) inner_->start(target);
}

void EaseAction::update(float t) {
    if (inner_) inner_->update(ease(curve_, t, period_));
}

void EaseAction::stop() {
    TimedAction::stop();
    if (inner_) inner_->stop();
}

// ---- builders

namespace act {
namespace {
template <class T, class... Args>
T* make(Args&&... args) {
    T* a = new T(std::forward<Args>(args)...);
    a->autorelease();
    return a;
}
}  // namespace

TimedAction* wait(double seconds) { return make<WaitAction>(seconds); }
TimedAction* call(std::function<void()> fn) { return make<CallAction>(std::move(fn)); }
TimedAction* show() { return make<ShowAction>(); }
TimedAction* hide() { return make<HideAction>(); }
TimedAction* place(Vec2 p) { return make<PlaceAction>(p); }
TimedAction* removeSelf() { return make<RemoveSelfAction>(); }
TimedAction* moveTo(double seconds, Vec2 p) { return make<MoveToAction>(seconds, p); }
TimedAction* moveBy(double seconds, Vec2 delta) { return make<MoveByAction>(seconds, delta); }
TimedAction* scaleTo(double seconds, float s) { return make<ScaleToAction>(seconds, s, s); }
TimedAction* scaleTo(double seconds, float sx, float sy) { return make<ScaleToAction>(seconds, sx, sy); }
TimedAction* rotateTo(double seconds, float degrees) { return make<RotateToAction>(seconds, degrees); }
TimedAction* rotateBy(double seconds, float degrees) { return make<RotateByAction>(seconds, degrees); }
TimedAction* fadeIn(double seconds) { return make<FadeToAction>(seconds, uint8_t{255}); }
TimedAction* fadeOut(double seconds) { return make<FadeToAction>(seconds, uint8_t{0}); }
TimedAction* fadeTo(double seconds, uint8_t opacity) { return make<FadeToAction>(seconds, opacity); }
TimedAction* tintTo(double seconds, Color3B c) { return make<TintToAction>(seconds, c); }
TimedAction* tween(double seconds, std::function<void(Node*, float)> fn) {
    return make<TweenAction>(seconds, std::move(fn));
}
TimedAction* frames(std::vector<ImageRef> images, double delay, int loops) {
    return make<FrameAnimationAction>(std::move(images), delay, loops);
}
TimedAction* sequence(std::vector<TimedAction*> steps) { return make<SequenceAction>(std::move(steps)); }
TimedAction* spawn(std::vector<TimedAction*> parts) { return make<SpawnAction>(std::move(parts)); }
TimedAction* repeat(TimedAction* inner, int times) { return make<RepeatAction>(inner, times); }
// The result is an Action, not a TimedAction: it has no duration, so its type keeps it out of
// sequences and the other composites.
Action* forever(TimedAction* inner) { return make<ForeverAction>(inner); }
TimedAction* bounceInOut(TimedAction* inner) { return make<EaseAction>(inner, Easing::BounceInOut); }
TimedAction* elasticInOut(TimedAction* inner, float period) {
    return make<EaseAction>(inner, Easing::ElasticInOut, period);
}
TimedAction* exponentialInOut(TimedAction* inner) { return make<EaseAction>(inner, Easing::ExponentialInOut); }

}  // namespace act
}  // namespace engine
