/*
 * Destroys objects when their count reaches zero, tells weak handles through a shared flag, and
 * releases the references parked in the pool.
 */
#include "engine/core/Ref.h"

#include <cassert>

namespace engine {

Ref::~Ref() {
    if (alive_) *alive_ = false;
}

void Ref::release() {
    assert(refs_ > 0);
    if (--refs_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::current().add(this);
    return this;
}

const std::shared_ptr<bool>& Ref::aliveFlag() const {
    if (!alive_) alive_ = std::make_shared<bool>(true);
    return alive_;
}

AutoreleasePool& AutoreleasePool::current() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::drain() {
    std::vector<Ref*> batch;
    // Swapping first lets a destructor autorelease more objects without disturbing the loop below.
    batch.swap(objects_);
    for (Ref* object : batch) object->release();
}

}  // namespace engine
