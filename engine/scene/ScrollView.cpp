/*
 * Moves a container child along x in answer to drags and timed scrolls. Every move made here goes
 * through place(), which clamps the offset and leaves y alone, so the edges hold for both sources.
 * Direct moves and new scrolls first stop the running tween, which is found by its tag. init()
 * creates the container that the size and offset methods dereference, so it has to run before
 * them.
 */
#include "engine/scene/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/action/Action.h"
#include "engine/runtime/Engine.h"

namespace engine {

ScrollView* ScrollView::create(Engine& engine, Size viewSize) { return createNodeIn<ScrollView>(engine, viewSize); }

ScrollView::ScrollView(Engine& engine, Size viewSize) : Node(engine) { setContentSize(viewSize); }

bool ScrollView::init() {
    container_ = Node::create(engine());
    container_->setContentSize(contentSize());
    addChild(container_);
    listener_ = TouchListener::create();
    listener_->swallow = false;
    listener_->onBegan = [this](const Touch& t) { return onBegan(t); };
    listener_->onMoved = [this](const Touch& t) { onMoved(t); };
    listener_->onEnded = [this](const Touch& t) { onEnded(t); };
    listener_->onCancelled = [this](const Touch& t) { onEnded(t); };
    engine().events().add(listener_.get(), this);
    return true;
}

void ScrollView::setViewSize(Size s) {
    setContentSize(s);
    // A new size changes minOffset(), so the current offset is clamped again.
    place(offset());
}

Size ScrollView::containerSize() const { return container_->contentSize(); }

void ScrollView::setContainerSize(Size s) {
    container_->setContentSize(s);
    place(offset());
}

void ScrollView::addContent(Node* child, int z) { container_->addChild(child, z); }

float ScrollView::offset() const { return container_->position().x; }

// A 300 wide view over 1000 wide content gives -700. Content 200 wide gives min(0, 100) = 0, which
// pins it at the left and keeps the lower clamp bound from exceeding maxOffset().
float ScrollView::minOffset() const { return std::min(0.0f, viewSize().width - containerSize().width); }

float ScrollView::clampOffset(float x) const {
    // std::clamp would pass NaN through, so the content stays where it is instead.
    if (std::isnan(x)) return offset();
    return std::clamp(x, minOffset(), maxOffset());
}

void ScrollView::place(float x) { container_->setPosition(clampOffset(x), container_->position().y); }

void ScrollView::setOffset(float x) {
    // Without this, the next step of a running tween would overwrite the new offset.
    stopScrolling();
    place(x);
}

void ScrollView::scrollTo(float x, double seconds, bool eased) {
    stopScrolling();
    float target = clampOffset(x);
    if (seconds <= 0) {
        place(target);
        return;
    }
    // The tween starts from wherever the content is when it takes its first step.
    auto from = std::make_shared<float>(offset());
    // The start state is shared because the lambda is not mutable and cannot change its own
    // captures.
    auto started = std::make_shared<bool>(false);
    TimedAction* tween = act::tween(seconds, [this, from, started, target, eased](Node*, float t) {
        if (!*started) {
            *started = true;
            *from = offset();
        }
        float k = eased ? ease(Easing::ExponentialInOut, t) : t;
        // From 0 to -700, k = 0.5 places the content at -350. The target was clamped when the
        // scroll was requested; place() clamps each step again in case the sizes changed since.
        place(*from + (target - *from) * k);
    });
    tween->setTag(kScrollActionTag);
    scroll_ = tween;
    runAction(tween);
}

void ScrollView::scrollToRightEnd(double seconds, bool eased) { scrollTo(minOffset(), seconds, eased); }

void ScrollView::scrollToLeftEnd(double seconds, bool eased) { scrollTo(maxOffset(), seconds, eased); }

void ScrollView::stopScrolling() {
    stopActionsByTag(kScrollActionTag);
    scroll_.reset();
}

bool ScrollView::isScrolling() const { return scroll_ && !scroll_->isDone() && !scroll_->isStopped(); }

void ScrollView::setTouchEnabled(bool on) {
    if (listener_) listener_->setEnabled(on);
    // onMoved() checks only this flag, so clearing it ends a drag already under way.
    if (!on) dragging_ = false;
}

bool ScrollView::onBegan(const Touch& t) {
    // A hidden ancestor hides this view too, so the whole parent chain is checked.
    for (const Node* n = this; n; n = n->parent())
        if (!n->isVisible()) return false;
    Vec2 local = toNodeSpace(t.location);
    Size view = viewSize();
    if (!Rect(0, 0, view.width, view.height).contains(local)) return false;
    dragging_ = true;
    return true;
}

void ScrollView::onMoved(const Touch& t) {
    if (!dragging_) return;
    // Horizontal movement in this node's space (the view may sit under a scaled layer).
    float dx = toNodeSpace(t.location).x - toNodeSpace(t.previous).x;
    if (dx == 0) return;
    // Going through setOffset() lets the first real movement cancel a timed scroll, while merely
    // touching the view does not.
    setOffset(offset() + dx);
}

void ScrollView::onEnded(const Touch&) { dragging_ = false; }

}  // namespace engine
