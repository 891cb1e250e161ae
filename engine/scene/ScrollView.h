#pragma once
// A horizontally scrolling view. The view is the node's own rectangle (its content size);
// the scrolled content lives in a container child, which is wider than the view and is moved
// left and right by dragging or by timed scrolls, never past its edges.
//
// Touches: the view listens at its place in the scene graph and does not swallow. Nodes
// drawn above it (menus inside the container included) hear a touch first, so a touch
// that starts on a menu item is taken by the menu and does not scroll.

#include "engine/action/Action.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Node.h"

namespace engine {

class ScrollView : public Node {
public:
    // A view of `viewSize` whose container is as large as the view until setContainerSize.
    static ScrollView* create(Engine& engine, Size viewSize);
    ScrollView(Engine& engine, Size viewSize);
    bool init() override;
    const char* typeName() const override { return "ScrollView"; }

    // The visible rectangle's size (the node's content size).
    Size viewSize() const { return contentSize(); }
    void setViewSize(Size s);
    // The scrolled content's size (the container's content size).
    Size containerSize() const;
    void setContainerSize(Size s);
    // The node that holds the scrolled children.
    Node* container() const { return container_; }
    // Adds a scrolled child to the container.
    void addContent(Node* child, int z = 0);

    // The container's x offset: 0 shows the left end, minOffset() the right end.
    float offset() const;
    float minOffset() const;
    float maxOffset() const { return 0; }
    // Moves the content at once (clamped to the edges); stops a running scroll.
    void setOffset(float x);
    // Scrolls to an offset over `seconds`, eased or linear; replaces a running scroll.
    void scrollTo(float x, double seconds, bool eased);
    // Scrolls so that the content's right end, or its left end, is in view.
    void scrollToRightEnd(double seconds, bool eased);
    void scrollToLeftEnd(double seconds, bool eased);
    // Stops a running timed scroll where it is.
    void stopScrolling();
    bool isScrolling() const;
    // Whether a drag is moving the content now.
    bool isDragging() const { return dragging_; }
    // Turns dragging by touch on or off.
    void setTouchEnabled(bool on);

    static constexpr int kScrollActionTag = 0x5C0;

private:
    bool onBegan(const Touch& t);
    void onMoved(const Touch& t);
    void onEnded(const Touch& t);
    float clampOffset(float x) const;
    void place(float x);

    Node* container_ = nullptr;
    RefPtr<TouchListener> listener_;
    RefPtr<Action> scroll_;  // the running timed scroll, if any
    bool dragging_ = false;
};

}  // namespace engine
