#pragma once
// Intrusive reference counting with an autorelease pool and weak handles.
//
// Objects are created with a count of one and usually handed to the pool at once
// (autorelease()); whoever keeps them (a parent node, a running action) retains them.
// The pool drops its reference at the end of each frame, so an object nobody kept dies then.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain() { ++refs_; }
    void release();
    // Puts one reference into the current autorelease pool; returns this.
    Ref* autorelease();
    uint32_t referenceCount() const { return refs_; }

    // Shared flag that turns false when this object is destroyed (see WeakRef).
    const std::shared_ptr<bool>& aliveFlag() const;

protected:
    Ref() = default;
    virtual ~Ref();

private:
    uint32_t refs_ = 1;
    mutable std::shared_ptr<bool> alive_;
};

// Holds autoreleased objects until drain(). One pool serves the main thread.
class AutoreleasePool {
public:
    static AutoreleasePool& current();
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
