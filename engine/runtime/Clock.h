#pragma once
// Clocks for pacing the frame loop. Scenes and actions never read a clock: the loop passes
// the frame interval to Engine::frame.

#include <chrono>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary start.
    virtual double now() const = 0;
};

class RealClock : public Clock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

// A clock that moves only when told to (headless runs and tests).
class VirtualClock : public Clock {
public:
    double now() const override { return t_; }
    void advance(double dt) { t_ += dt; }

private:
    double t_ = 0;
};

}  // namespace engine
