#pragma once
// Callbacks run by the frame: every frame, every N seconds, or once after a delay. Each is
// owned by a target node (or by nobody, for engine services) and keyed, so it can be removed;
// a node's callbacks pause while it is outside the running scene.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Node;

class Scheduler {
public:
    // Calls fn(dt) every frame (interval 0) or every `interval` seconds; the same key replaces.
    void schedule(Node* target, std::string key, std::function<void(double)> fn, double interval, bool paused);
    // Calls fn once after `delay` seconds.
    void scheduleOnce(Node* target, std::string key, double delay, std::function<void()> fn, bool paused);
    void unschedule(Node* target, std::string_view key);
    void unscheduleAll(Node* target);
    void pauseFor(Node* target);
    void resumeFor(Node* target);
    bool isScheduled(Node* target, std::string_view key) const;
    void update(double dt);
    void clear() { timers_.clear(); }

private:
    struct Timer {
        Node* target;
        std::string key;
        std::function<void(double)> fn;
        double interval;
        double elapsed = 0;
        bool once = false;
        bool paused = false;
        bool removed = false;
        uint64_t id = 0;
    };
    std::vector<Timer> timers_;
    uint64_t nextId_ = 1;
    int depth_ = 0;
};

}  // namespace engine
