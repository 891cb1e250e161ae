/*
 * Builds a tree of nodes and turns it into transforms and a drawing order. Parents hold a counted
 * reference to their children, while the link back to the parent is a plain pointer. Adding or
 * reordering children only marks the list as unsorted, and children() sorts it on demand. Entering
 * and leaving the running scene travels down the tree, resuming or pausing the actions and timers
 * that the engine's managers keep per node. visitInDrawOrder() flattens the tree into one list,
 * sorts it by global z and then calls back.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/action/Action.h"
#include "engine/action/ActionManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Scheduler.h"

namespace engine {
namespace {
// One counter serves all nodes, so arrival numbers are unique and comparable between any siblings.
uint64_t nextArrival() {
    static uint64_t counter = 0;
    return ++counter;
}
}  // namespace

Node::Node(Engine& engine) : engine_(&engine), engineGeneration_(engine.handle().generation) {
    arrival_ = nextArrival();
}

bool Node::engineAlive() const { return Engine::alive({engine_, engineGeneration_}); }

AutoreleasePool& Node::releasePool() const {
    return engineAlive() ? engine_->releasePool() : AutoreleasePool::current();
}

// Does not check engineAlive(), so methods that go through here need the engine to exist still;
// the destructor and releasePool() check first.
Engine& Node::engine() const { return *engine_; }

Node::~Node() {
    // Children are released; a node dies only when nothing (parent included) holds it.
    for (Node* child : children_) {
        // A child that someone else still holds lives on, and must not keep a pointer to this dead
        // parent.
        child->setParent(nullptr);
        child->release();
    }
    if (engineAlive()) {
        Engine& e = *engine_;
        e.actions().removeAllFor(this);
        e.scheduler().unscheduleAll(this);
        e.events().removeAllFor(this);
    }
}

Node* Node::create(Engine& engine) { return createNodeIn<Node>(engine); }

void Node::addChild(Node* child, int z, int tag) {
    assert(child && child->parent_ == nullptr && child != this);
    if (!child || child->parent_) return;
    child->retain();
    child->localZ_ = z;
    child->arrival_ = nextArrival();
    // kNoTag leaves the tag the child already had.
    if (tag != kNoTag) child->tag_ = tag;
    child->setParent(this);
    children_.push_back(child);
    childrenDirty_ = true;
    // Comes last, so the child's onEnter() already finds its parent and its place in the list.
    if (running_) child->enterTree();
}

void Node::addChild(Node* child, int z, std::string_view name) {
    addChild(child, z, kNoTag);
    if (child) child->setName(name);
}

// Takes a new arrival number even when z is unchanged: with siblings A, B, C at z 0,
// A.setLocalZ(0) gives the order B, C, A.
void Node::setLocalZ(int z) {
    localZ_ = z;
    arrival_ = nextArrival();
    if (parent_) parent_->childrenDirty_ = true;
}

void Node::sortChildren() {
    if (!childrenDirty_) return;
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        return a->localZ_ != b->localZ_ ? a->localZ_ < b->localZ_ : a->arrival_ < b->arrival_;
    });
    childrenDirty_ = false;
}

// The reference is to the live list, so adding or removing children while looping over it breaks
// the loop.
const std::vector<Node*>& Node::children() {
    sortChildren();
    return children_;
}

// The exit hook and cleanup run while the parent is still set; the release is last because it may
// destroy the child.
void Node::detachChild(Node* child, size_t index, bool cleanup) {
    if (child->running_) child->exitTree();
    if (cleanup) child->cleanup();
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    child->setParent(nullptr);
    child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    detachChild(child, static_cast<size_t>(it - children_.begin()), cleanup);
}

// If the parent held the last reference, this node is destroyed on return.
void Node::removeFromParent(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    // Detach from the back so indices stay valid even if hooks touch the list.
    while (!children_.empty()) detachChild(children_.back(), children_.size() - 1, cleanup);
}

// Searches the list as stored, without sorting, so among duplicate tags the match need not be the
// first one drawn.
Node* Node::childByTag(int tag) const {
    for (Node* c : children_)
        if (c->tag_ == tag) return c;
    return nullptr;
}

Node* Node::childByName(std::string_view name) const {
    for (Node* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

Node* Node::findByName(std::string_view name) {
    for (Node* c : children()) {
        if (c->name_ == name) return c;
        if (Node* d = c->findByName(name)) return d;
    }
    return nullptr;
}

// Example: size 100 x 50, anchor (0.5, 0.5), position (200, 100), scale 2, no rotation. The anchor
// point is (50, 25), so tx = 200 - 100 = 100 and ty = 100 - 50 = 50. When the anchor is ignored
// for position, the origin becomes (250, 125), giving (150, 75).
Affine Node::parentTransform() const {
    Vec2 anchorPoint{anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
    Vec2 origin = ignoreAnchorForPosition_ ? position_ + anchorPoint : position_;
    float rad = degreesToRadians(rotation_);
    float c = std::cos(rad), s = std::sin(rad);
    // translate(origin) * rotate(clockwise) * scale * translate(-anchorPoint)
    Affine t;
    t.a = c * scaleX_;
    t.b = -s * scaleX_;
    t.c = s * scaleY_;
    t.d = c * scaleY_;
    t.tx = origin.x - (t.a * anchorPoint.x + t.c * anchorPoint.y);
    t.ty = origin.y - (t.b * anchorPoint.x + t.d * anchorPoint.y);
    return t;
}

// Nothing is cached: each call multiplies up to the root, with outer transforms on the left.
Affine Node::worldTransform() const {
    Affine t = parentTransform();
    for (const Node* p = parent_; p; p = p->parent_) t = p->parentTransform() * t;
    return t;
}

Vec2 Node::toNodeSpace(Vec2 world) const { return worldTransform().inverse().apply(world); }
Vec2 Node::toWorldSpace(Vec2 local) const { return worldTransform().apply(local); }

Rect Node::boundingBox() const {
    return parentTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// Outside the running scene the action is added paused, and onEnter() resumes it.
Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    engine().actions().add(action, this, !running_);
    return action;
}

void Node::stopAllActions() { engine().actions().removeAllFor(this); }
void Node::stopAction(Action* action) { engine().actions().remove(action); }
void Node::stopActionsByTag(int tag) { engine().actions().removeByTag(tag, this); }
size_t Node::runningActionCount() const { return engine().actions().countFor(this); }

void Node::scheduleOnce(std::string key, double delay, std::function<void()> fn) {
    engine().scheduler().scheduleOnce(this, std::move(key), delay, std::move(fn), !running_);
}

void Node::schedule(std::string key, std::function<void(double)> fn, double interval) {
    engine().scheduler().schedule(this, std::move(key), std::move(fn), interval, !running_);
}

void Node::unschedule(std::string_view key) { engine().scheduler().unschedule(this, key); }
void Node::unscheduleAll() { engine().scheduler().unscheduleAll(this); }

void Node::enterTree() {
    onEnter();
}

void Node::exitTree() {
    onExit();
}

void Node::onEnter() {
    running_ = true;
    Engine& e = engine();
    e.actions().resumeFor(this);
    e.scheduler().resumeFor(this);
    // Copy: a child's hook may add or remove siblings.
    std::vector<RefPtr<Node>> kids(children().begin(), children().end());
    // An earlier sibling's hook may have removed this child, or added it again and so entered it
    // already, since running_ is set by now.
    for (auto& c : kids)
        if (c->parent_ == this && !c->running_) c->enterTree();
}

void Node::onExit() {
    std::vector<RefPtr<Node>> kids(children().begin(), children().end());
    for (auto& c : kids)
        if (c->parent_ == this && c->running_) c->exitTree();
    running_ = false;
    Engine& e = engine();
    e.actions().pauseFor(this);
    e.scheduler().pauseFor(this);
}

void Node::onEntryFinished() {
    std::vector<RefPtr<Node>> kids(children().begin(), children().end());
    for (auto& c : kids)
        if (c->parent_ == this) c->onEntryFinished();
}

// Leaves the tree and running_ as they are.
void Node::cleanup() {
    Engine& e = engine();
    e.actions().removeAllFor(this);
    e.scheduler().unscheduleAll(this);
    e.events().removeAllFor(this);
    for (Node* c : children_) c->cleanup();
}

void Node::visitInDrawOrder(const std::function<void(Node*, const Affine&, float)>& fn, bool visibleOnly) {
    struct Item {
        Node* node;
        Affine world;
        float opacity;
        int globalZ;
    };
    std::vector<Item> items;
    // Children with negative z are drawn before their parent, the rest after it.
    std::function<void(Node*, const Affine&, float, int)> walk = [&](Node* n, const Affine& parentWorld,
                                                                     float parentOpacity, int inheritedZ) {
        // Skips the whole subtree, whatever its own visible flags say.
        if (visibleOnly && !n->visible_) return;
        Affine world = parentWorld * n->parentTransform();
        float opacity = parentOpacity * (n->opacity_ / 255.0f);
        // Zero means inherit, so a child under a parent with global z 5 cannot return to 0.
        int gz = n->globalZ_ != 0 ? n->globalZ_ : inheritedZ;
        const auto& kids = n->children();
        size_t i = 0;
        // Children are sorted, so the negative ones come first and the second loop continues from
        // the same index.
        for (; i < kids.size() && kids[i]->localZ_ < 0; ++i) walk(kids[i], world, opacity, gz);
        items.push_back({n, world, opacity, gz});
        for (; i < kids.size(); ++i) walk(kids[i], world, opacity, gz);
    };
    Affine base = parent_ ? parent_->worldTransform() : Affine::identity();
    // Starts at full opacity and global z 0: ancestors contribute their transform but not their
    // opacity or global z.
    walk(this, base, 1.0f, 0);
    // The stable sort keeps tree order among equal global z.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.globalZ < b.globalZ; });
    static uint64_t orderCounter = 0;
    // Items hold plain pointers, so fn must not destroy nodes still to be visited.
    for (Item& it : items) {
        // Numbers keep rising across walks; a node that is skipped keeps its older, lower one.
        it.node->drawOrder_ = ++orderCounter;
        fn(it.node, it.world, it.opacity);
    }
}

}  // namespace engine
