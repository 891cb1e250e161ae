/*
 * Arbitrates between threads with one mutex over a driver id, a count of running calls and two
 * flags. A granted enter() is paired with one leave(). exclusive_ shuts callers out after
 * beginExclusive(), an immediate destroy() or a leave() that returned true, until started(),
 * cancelExclusive() or ended() clears it.
 */
#include "shell/jni/DrivingThread.h"

namespace sparkle::jni {

bool DrivingThread::beginExclusive() {
    std::lock_guard<std::mutex> guard(lock_);
    // Test and claim share one lock, so of two threads starting at once only one gets true.
    if (calls_ > 0 || exclusive_) return false;
    exclusive_ = true;
    return true;
}

void DrivingThread::cancelExclusive() {
    std::lock_guard<std::mutex> guard(lock_);
    exclusive_ = false;
}

void DrivingThread::started(Id self) {
    std::lock_guard<std::mutex> guard(lock_);
    driver_ = self;
    calls_ = 0;
    destroyAfterCall_ = false;
    exclusive_ = false;
}

DrivingThread::Entry DrivingThread::enter(Id self, const EndedHook& driverEnded) {
    std::lock_guard<std::mutex> guard(lock_);
    if (exclusive_) return Entry::Refused;
    if (driver_ == self) {
        // A call made from a callback takes calls_ from 1 to 2; its leave() brings it back to 1
        // and returns false.
        ++calls_;
        return Entry::Granted;
    }
    // A call of the driver's is running on its thread: never two at once.
    if (calls_ > 0) return Entry::Refused;
    // With nobody driving, the hook is not asked; an empty hook counts as a living driver.
    if (driver_ != Id() && !(driverEnded && driverEnded())) return Entry::Refused;
    driver_ = self;
    calls_ = 1;
    return Entry::TookOver;
}

bool DrivingThread::leave() {
    std::lock_guard<std::mutex> guard(lock_);
    if (calls_ > 0) --calls_;
    if (calls_ > 0 || !destroyAfterCall_) return false;
    destroyAfterCall_ = false;
    exclusive_ = true;  // as destroy's Now: no call until ended()
    return true;
}

bool DrivingThread::detach(Id self) {
    std::lock_guard<std::mutex> guard(lock_);
    if (driver_ != self || driver_ == Id()) return false;
    // A call still running (detach from inside a callback) keeps others out until it returns.
    driver_ = Id();
    return true;
}

DrivingThread::Ending DrivingThread::destroy(Id self) {
    std::lock_guard<std::mutex> guard(lock_);
    if (exclusive_) return Ending::Refused;
    if (calls_ == 0) {
        exclusive_ = true;
        return Ending::Now;
    }
    if (driver_ == self) {
        // Only a note for leave(), which sets exclusive_ once calls_ is back at 0.
        destroyAfterCall_ = true;
        return Ending::AfterCall;
    }
    return Ending::Refused;
}

void DrivingThread::ended() {
    std::lock_guard<std::mutex> guard(lock_);
    driver_ = Id();
    calls_ = 0;
    destroyAfterCall_ = false;
    exclusive_ = false;
}

bool DrivingThread::driving(Id self) const {
    std::lock_guard<std::mutex> guard(lock_);
    return driver_ == self && driver_ != Id();
}

int DrivingThread::callsRunning() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

}  // namespace sparkle::jni
