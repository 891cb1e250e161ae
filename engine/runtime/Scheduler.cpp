/*
 * Keeps timers in one vector and fires those that are due on each update. While an update runs,
 * removal only marks a timer and the vector can only grow, so indexes stay valid as callbacks add
 * and remove timers; marked ones are erased when the outermost update ends. Scheduling a target
 * and key again replaces the earlier timer.
 */
#include "engine/runtime/Scheduler.h"

#include <algorithm>

#include "engine/action/Action.h"

namespace engine {

void Scheduler::schedule(Node* target, std::string key, std::function<void(double)> fn, double interval,
                         bool paused) {
    unschedule(target, key);
    timers_.push_back({target, std::move(key), std::move(fn), std::max(0.0, interval), 0, false, paused, false,
                       nextId_++});
}

void Scheduler::scheduleOnce(Node* target, std::string key, double delay, std::function<void()> fn, bool paused) {
    unschedule(target, key);
    timers_.push_back({target, std::move(key), [f = std::move(fn)](double) { f(); }, std::max(0.0, delay), 0, true,
                       paused, false, nextId_++});
}

void Scheduler::unschedule(Node* target, std::string_view key) {
    for (Timer& t : timers_)
        if (t.target == target && t.key == key) t.removed = true;
    if (depth_ == 0) std::erase_if(timers_, [](const Timer& t) { return t.removed; });
}

void Scheduler::unscheduleAll(Node* target) {
    for (Timer& t : timers_)
        if (t.target == target) t.removed = true;
    if (depth_ == 0) std::erase_if(timers_, [](const Timer& t) { return t.removed; });
}

// Elapsed time is kept, so a resumed timer carries on from where it stopped.
void Scheduler::pauseFor(Node* target) {
    for (Timer& t : timers_)
        if (t.target == target) t.paused = true;
}

void Scheduler::resumeFor(Node* target) {
    for (Timer& t : timers_)
        if (t.target == target) t.paused = false;
}

// A paused timer still counts as scheduled.
bool Scheduler::isScheduled(Node* target, std::string_view key) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const Timer& t) { return !t.removed && t.target == target && t.key == key; });
}

void Scheduler::update(double dt) {
    ++depth_;
    // Timers added during this update wait for the next frame.
    size_t count = timers_.size();
    for (size_t i = 0; i < count; ++i) {
        if (timers_[i].removed || timers_[i].paused) continue;
        timers_[i].elapsed += dt;
        // A zero interval, which negative ones become, fires once per update with the frame's own
        // dt.
        if (timers_[i].interval <= 0) {
            auto fn = timers_[i].fn;  // the vector may grow while fn runs
            if (timers_[i].once) timers_[i].removed = true;
            fn(dt);
            continue;
        }
        // Fire as many times as the interval fits, carrying the remainder over.
        while (!timers_[i].removed && !timers_[i].paused &&
               timers_[i].elapsed >= timers_[i].interval - kTimeEpsilon) {
            // With interval 0.1 and dt 0.25 the callback runs twice, given 0.1 each time, and 0.05
            // stays for the next update.
            timers_[i].elapsed -= timers_[i].interval;
            auto fn = timers_[i].fn;
            double interval = timers_[i].interval;
            // Marked before the call, so isScheduled is already false inside the callback, and the
            // loop stops after one firing.
            if (timers_[i].once) timers_[i].removed = true;
            fn(interval);
        }
    }
    --depth_;
    if (depth_ == 0) std::erase_if(timers_, [](const Timer& t) { return t.removed; });
}

}  // namespace engine
