#pragma once
// Touch and key events. Touch listeners are one-by-one: a listener claims a touch by returning
// true from its began hook; the moves, the end and a cancel of that touch then go only to the
// listeners that claimed it. A swallowing claimer stops the touch from reaching later listeners.
//
// Order: fixed priorities below zero (lowest first), then listeners attached to nodes (the node
// drawn on top first), then fixed priorities above zero. A listener attached to a node hears
// nothing while its node is outside the running scene. Listeners may be added or removed from
// inside a hook; removal takes effect at once, additions from the next event.

#include <functional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class Node;

struct Touch {
    Vec2 location;       // design points
    Vec2 previous;       // location at the previous phase
    Vec2 start;          // location at touch down
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

enum class KeyCode { Back, Escape, Backspace, Other };
// The keys that act as the back key.
constexpr bool isBackKey(KeyCode k) { return k == KeyCode::Back || k == KeyCode::Escape || k == KeyCode::Backspace; }

class EventListener : public Ref {
public:
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }

protected:
    friend class EventDispatcher;
    Node* node_ = nullptr;  // scene-graph priority, or nullptr for a fixed priority
    int fixedPriority_ = 0;
    bool enabled_ = true;
    bool registered_ = false;
    uint64_t order_ = 0;
};

class TouchListener : public EventListener {
public:
    static TouchListener* create();
    std::function<bool(const Touch&)> onBegan;
    std::function<void(const Touch&)> onMoved;
    std::function<void(const Touch&)> onEnded;
    std::function<void(const Touch&)> onCancelled;
    bool swallow = false;
};

class KeyListener : public EventListener {
public:
    static KeyListener* create();
    std::function<void(KeyCode)> onPressed;
    std::function<void(KeyCode)> onReleased;
    // A swallowing listener keeps every key it hears from the listeners after it.
    bool swallow = false;
};

class EventDispatcher {
public:
    ~EventDispatcher();
    // Registers a listener ordered by its node's place in the drawing order.
    void add(EventListener* listener, Node* node);
    // Registers a listener with a fixed priority (must not be 0).
    void add(EventListener* listener, int fixedPriority);
    void remove(EventListener* listener);
    // Removes the listeners attached to `node`.
    void removeAllFor(Node* node);
    // Removes every listener (every node's and the fixed ones).
    void removeAll();
    size_t listenerCount() const;

    // The root whose drawing order ranks node listeners (the running scene).
    void setRoot(Node* root) { root_ = root; }

    void dispatchTouch(TouchPhase phase, Vec2 location);
    void dispatchKey(KeyCode key, bool pressed);

private:
    std::vector<EventListener*> ordered(bool touches);
    bool hears(const EventListener* l) const;
    void purge();

    std::vector<EventListener*> listeners_;  // retained
    std::vector<TouchListener*> claimers_;   // claimers of the current touch, retained
    Touch touch_;
    bool touchDown_ = false;
    Node* root_ = nullptr;
    uint64_t nextOrder_ = 1;
    int depth_ = 0;
};

}  // namespace engine
