#pragma once
// Intrusive reference counting with an autorelease pool and weak handles.
//
// Objects are created with a count of one and usually handed to a pool at once
// (autorelease()); whoever keeps them (a parent node, a running action) retains them.
// Each engine owns a pool and drops its references at the end of each of its frames, so an
// object nobody kept dies then.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class AutoreleasePool;

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain() { ++refs_; }
    void release();
    // Puts one reference into this object's pool (releasePool()); returns this.
    Ref* autorelease();
    uint32_t referenceCount() const { return refs_; }

    // Shared flag that turns false when this object is destroyed (see WeakRef).
    const std::shared_ptr<bool>& aliveFlag() const;

protected:
    Ref() = default;
    virtual ~Ref();
    // The pool autorelease() hands this object to: the current one, unless the object knows
    // better (a node goes to its own engine's pool).
    virtual AutoreleasePool& releasePool() const;

private:
    uint32_t refs_ = 1;
    mutable std::shared_ptr<bool> alive_;
};

// Holds autoreleased objects until drain(). Each engine owns one and makes it current while
// it is built, runs a frame or goes; objects autoreleased while no pool is current wait in
// the shared pool, which every engine's frame drains too. Used from the main thread only.
class AutoreleasePool {
public:
    AutoreleasePool() = default;
    // Releases what is still held; stops being current.
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    // The current pool, or the shared one when none is.
    static AutoreleasePool& current();
    // The pool used while no other is current.
    static AutoreleasePool& shared();
    // Makes `pool` current (nullptr: none) and returns the pool that was.
    static AutoreleasePool* makeCurrent(AutoreleasePool* pool);

    void add(Ref* object) { objects_.push_back(object); }
    // Releases every object added so far (objects added while draining wait for the next drain).
    void drain();
    size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
};

// Owning pointer that retains on copy and releases on destruction.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) {  // NOLINT: implicit from a raw pointer is the point of it
        if (p_) p_->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~RefPtr() { reset(); }
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const RefPtr& o) const { return p_ == o.p_; }

private:
    T* p_ = nullptr;
};

// Non-owning handle that can tell whether its object still exists.
template <class T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* p) : p_(p), alive_(p ? p->aliveFlag() : nullptr) {}  // NOLINT
    // The object, or nullptr once it has been destroyed.
    T* get() const { return (alive_ && *alive_) ? p_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }

private:
    T* p_ = nullptr;
    std::shared_ptr<bool> alive_;
};

// Constructs T and hands it to the autorelease pool.
template <class T, class... Args>
T* makeAutoreleased(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    object->autorelease();
    return object;
}

}  // namespace engine
