#pragma once
// Which thread drives the one game of the process, and whether one of its calls is running.
//
// One thread at a time drives the game: the first to call after `create` or after the driver
// handed the game over (`detach`) or ended. A phone's host changes threads when its activity
// is made again (a rotation brings a new GL thread), so the game follows the new thread
// instead of staying bound to the old one. Two threads never drive it at once: a call from
// another thread is refused while the driver lives, and always while one of the driver's
// calls runs. `destroy` is the one call any thread may make, when no call of the driver's runs.
//
// The host's threads are told apart by std::thread::id; whether a driver has ended is asked of
// the caller's `ended` hook (the JNI layer asks the JVM), which is only called while no call
// runs. Every member locks; the hooks run under the lock and must not call back in.

#include <functional>
#include <mutex>
#include <thread>

namespace sparkle::jni {

class DrivingThread {
public:
    using Id = std::thread::id;
    // Whether the thread that drives the game has ended (its thread object is gone).
    using EndedHook = std::function<bool()>;

    enum class Entry {
        Granted,     // the caller drives the game; leave() when its call returns
        TookOver,    // granted, and the caller has just become the driver (record who it is)
        Refused,     // another thread drives the game
    };
    enum class Ending {
        Now,         // nothing runs: end the game now (no call is granted meanwhile), then ended()
        AfterCall,   // called from inside the driver's own call: end it when that call returns
        Refused,     // the driver is inside a call on another thread, or the game is being made or ended
    };

    // Making or ending the game begins: no call is granted until started() or ended(). False
    // when a call runs or the game is already being made or ended.
    bool beginExclusive();
    // The game was not made after all: calls are granted again, the driver unchanged.
    void cancelExclusive();
    // The game is made and `self` drives it.
    void started(Id self);
    // A call begins on `self`.
    Entry enter(Id self, const EndedHook& driverEnded);
    // The call that enter() granted returns. True when it was the driver's outermost call and a
    // destroy waits for it (the caller ends the game now, then calls ended()).
    bool leave();
    // `self` hands the game over: the next thread to call drives it. False (nothing changes)
    // when `self` does not drive the game.
    bool detach(Id self);
    // `self` asks to end the game.
    Ending destroy(Id self);
    // The game is gone: nobody drives, nothing waits.
    void ended();

    bool driving(Id self) const;
    // Calls of the driver running now (more than one when the host calls in from a callback).
    int callsRunning() const;

private:
    mutable std::mutex lock_;
    Id driver_;  // the default id: nobody
    int calls_ = 0;
    bool destroyAfterCall_ = false;
    bool exclusive_ = false;  // the game is being made or ended
};

}  // namespace sparkle::jni
