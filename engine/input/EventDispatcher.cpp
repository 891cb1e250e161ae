/*
 * Delivers touches and keys to listeners in priority order while letting hooks add or remove
 * listeners. Registration retains a listener; removal clears registered_, and purge releases it
 * once depth_ shows that no dispatch is running. A Began touch collects the claimers, and later
 * phases go to those claimers until an end or cancel empties the list. Both dispatch methods first
 * copy their targets into RefPtrs, so a hook can change the member lists, or drop a listener's
 * other references, without breaking the loop.
 */
#include "engine/input/EventDispatcher.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace engine {

TouchListener* TouchListener::create() {
    auto* l = new TouchListener;
    l->autorelease();
    return l;
}

KeyListener* KeyListener::create() {
    auto* l = new KeyListener;
    l->autorelease();
    return l;
}

EventDispatcher::~EventDispatcher() {
    for (auto* c : claimers_) c->release();
    for (auto* l : listeners_) l->release();
}

void EventDispatcher::add(EventListener* listener, Node* node) {
    if (!listener || listener->registered_ || !node) return;
    listener->retain();
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    listener->registered_ = true;
    listener->order_ = nextOrder_++;
    listeners_.push_back(listener);
}

void EventDispatcher::add(EventListener* listener, int fixedPriority) {
    if (!listener || listener->registered_ || fixedPriority == 0) return;
    listener->retain();
    listener->node_ = nullptr;
    listener->fixedPriority_ = fixedPriority;
    listener->registered_ = true;
    listener->order_ = nextOrder_++;
    listeners_.push_back(listener);
}

void EventDispatcher::remove(EventListener* listener) {
    if (!listener || !listener->registered_) return;
    listener->registered_ = false;
    purge();
}

void EventDispatcher::removeAllFor(Node* node) {
    bool any = false;
    for (auto* l : listeners_)
        if (l->registered_ && l->node_ == node) l->registered_ = false, any = true;
    if (any) purge();
}

void EventDispatcher::removeAll() {
    for (auto* l : listeners_) l->registered_ = false;
    purge();
}

size_t EventDispatcher::listenerCount() const {
    // Counts by flag, since removed listeners can still sit in the list during a dispatch.
    return static_cast<size_t>(std::count_if(listeners_.begin(), listeners_.end(),
                                             [](const EventListener* l) { return l->registered_; }));
}

void EventDispatcher::purge() {
    // While dispatching, removed listeners stay in the list (skipped) until the dispatch ends.
    if (depth_ > 0) return;
    // The claimer list holds its own reference, so a listener found in both lists is released once
    // for each.
    std::erase_if(claimers_, [](TouchListener* c) {
        if (c->registered_) return false;
        c->release();
        return true;
    });
    std::erase_if(listeners_, [](EventListener* l) {
        if (l->registered_) return false;
        // Someone else may still hold the listener, and it should not keep pointing at a node that
        // may be destroyed.
        l->node_ = nullptr;
        l->release();
        return true;
    });
}

bool EventDispatcher::hears(const EventListener* l) const {
    if (!l->registered_ || !l->enabled_) return false;
    // Fixed-priority listeners have no node, so only the two flags decide for them.
    if (l->node_ && !l->node_->isRunning()) return false;
    return true;
}

std::vector<EventListener*> EventDispatcher::ordered(bool touches) {
    std::vector<EventListener*> out;
    bool anyNode = false;
    for (auto* l : listeners_) {
        bool isTouch = dynamic_cast<TouchListener*>(l) != nullptr;
        if (isTouch != touches || !hears(l)) continue;
        out.push_back(l);
        anyNode = anyNode || l->node_;
    }
    // Rank node listeners by the latest drawing order of the running scene.
    if (anyNode && root_) root_->visitInDrawOrder([](Node*, const Affine&, float) {}, false);
    auto rank = [](const EventListener* l) {
        // 0: negative fixed, 1: node listeners, 2: positive fixed.
        return l->node_ ? 1 : (l->fixedPriority_ < 0 ? 0 : 2);
    };
    // With fixed priorities -5, -1 and 3 and nodes at drawing orders 4 and 9, the result is -5,
    // -1, node 9, node 4, 3.
    std::stable_sort(out.begin(), out.end(), [&](const EventListener* a, const EventListener* b) {
        int ra = rank(a), rb = rank(b);
        if (ra != rb) return ra < rb;
        if (ra == 1) {
            if (a->node_->drawOrder() != b->node_->drawOrder()) return a->node_->drawOrder() > b->node_->drawOrder();
            return a->order_ > b->order_;  // on one node, the later listener first
        }
        if (a->fixedPriority_ != b->fixedPriority_) return a->fixedPriority_ < b->fixedPriority_;
        // Equal fixed priorities go in order of registration, the reverse of listeners on one
        // node.
        return a->order_ < b->order_;
    });
    return out;
}

void EventDispatcher::dispatchTouch(TouchPhase phase, Vec2 location) {
    ++depth_;
    if (phase == TouchPhase::Began) {
        // Claimers left from a touch that never ended are dropped here without a call to their
        // onCancelled hook.
        for (auto* c : claimers_) c->release();
        claimers_.clear();
        touch_ = {location, location, location};
        touchDown_ = true;
        std::vector<RefPtr<EventListener>> keep;
        for (EventListener* l : ordered(true)) keep.emplace_back(l);
        for (auto& l : keep) {
            auto* t = static_cast<TouchListener*>(l.get());
            // An earlier hook may have removed or disabled this listener or taken its node out of
            // the scene since the list was built, so the test is repeated.
            if (!hears(t) || !t->onBegan) continue;
            if (t->onBegan(touch_)) {
                // A listener that removed itself inside onBegan gets no further phases, yet its
                // claim can still swallow the touch.
                if (t->registered_) {
                    t->retain();
                    claimers_.push_back(t);
                }
                // Swallowing needs a claim: if A claims without swallowing and B claims and
                // swallows, both become claimers and a later C never sees the touch.
                if (t->swallow) break;
            }
        }
    } else if (touchDown_) {
        touch_.previous = touch_.location;
        touch_.location = location;
        // A copy, because a hook that dispatches a new touch would change claimers_ during the
        // loop.
        std::vector<RefPtr<TouchListener>> targets(claimers_.begin(), claimers_.end());
        for (auto& t : targets) {
            // Unlike hears, this does not ask whether the node is running, so a claimer whose node
            // left the scene mid-touch still gets its end or cancel.
            if (!t->registered_ || !t->enabled_) continue;
            const auto& hook = phase == TouchPhase::Moved ? t->onMoved
                               : phase == TouchPhase::Ended ? t->onEnded
                                                            : t->onCancelled;
            if (hook) hook(touch_);
        }
        if (phase != TouchPhase::Moved) {
            touchDown_ = false;
            for (auto* c : claimers_) c->release();
            claimers_.clear();
        }
    }
    --depth_;
    purge();
}

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    ++depth_;
    std::vector<RefPtr<EventListener>> keep;
    for (EventListener* l : ordered(false)) keep.emplace_back(l);
    for (auto& l : keep) {
        auto* k = static_cast<KeyListener*>(l.get());
        if (!hears(k)) continue;
        // Press and release are dispatched independently; nothing ties a release to the listener
        // that heard the press.
        const auto& hook = pressed ? k->onPressed : k->onReleased;
        if (hook) hook(key);
        // This applies even when the hook for this direction is empty, so a swallowing listener
        // with only onReleased also blocks presses.
        if (k->swallow) break;
    }
    --depth_;
    // Inside a nested dispatch depth_ is still above zero here, so the outermost one does the
    // cleanup.
    purge();
}

}  // namespace engine
