/*
 * Counts references and defers releases: autorelease() queues an object in a pool, and drain()
 * gives back one reference per queued entry.
 */
#include "engine/core/Ref.h"

#include <cassert>

namespace engine {

Ref::~Ref() {
    // Exists only once aliveFlag() was called; weak handles share ownership, so the flag outlives
    // the object.
    if (alive_) *alive_ = false;
}

void Ref::release() {
    assert(refs_ > 0);
    if (--refs_ == 0) delete this;
}

Ref* Ref::autorelease() {
    releasePool().add(this);
    return this;
}

AutoreleasePool& Ref::releasePool() const { return AutoreleasePool::current(); }

const std::shared_ptr<bool>& Ref::aliveFlag() const {
    if (!alive_) alive_ = std::make_shared<bool>(true);
    return alive_;
}

namespace {
AutoreleasePool* gCurrent = nullptr;
}  // namespace

AutoreleasePool::~AutoreleasePool() {
    // Cleared first, so that current() no longer returns this dying pool to destructors run by the
    // drain.
    if (gCurrent == this) gCurrent = nullptr;
    while (!objects_.empty()) drain();
}

AutoreleasePool& AutoreleasePool::current() { return gCurrent ? *gCurrent : shared(); }

AutoreleasePool& AutoreleasePool::shared() {
    // Never destroyed: what is left in it at exit is not released while statics go.
    static AutoreleasePool* pool = new AutoreleasePool;
    return *pool;
}

AutoreleasePool* AutoreleasePool::makeCurrent(AutoreleasePool* pool) { return std::exchange(gCurrent, pool); }

void AutoreleasePool::drain() {
    std::vector<Ref*> batch;
    // Destructors run below may add to objects_; swapping keeps the iteration valid.
    batch.swap(objects_);
    for (Ref* object : batch) object->release();
}

}  // namespace engine
