#pragma once
// The node tree: every visible thing is a node with a position, anchor, size, scale, rotation,
// opacity, colour and children. Children are kept in drawing order: local z first, then the
// order in which they were added (or last re-ordered).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class Action;
class DrawList;
class Engine;

// An image a node can show: a file (asset name or absolute path) or a named sprite frame.
struct ImageRef {
    enum class Kind { File, Frame };
    Kind kind = Kind::File;
    std::string name;
    static ImageRef file(std::string n) { return {Kind::File, std::move(n)}; }
    static ImageRef frame(std::string n) { return {Kind::Frame, std::move(n)}; }
};

class Node : public Ref {
public:
    static constexpr int kNoTag = -1;

    static Node* create(Engine& engine);
    // A node belongs to the engine it is made in, named by whoever makes it (a factory's first
    // parameter, or the engine of the node that builds it).
    explicit Node(Engine& engine);
    // The engine this node was made in: its actions, scheduled callbacks, listeners, caches
    // and services are that engine's.
    Engine& engine() const;
    // Whether this node's engine is still there (a node may outlive it in a test's hands).
    bool engineAlive() const;
    // Build step; a node whose init() fails is not created (see createNodeIn).
    virtual bool init() { return true; }

    // ---- tree
    // Adds a child drawn at local z `z`; the parent keeps a reference.
    void addChild(Node* child, int z = 0, int tag = kNoTag);
    void addChild(Node* child, int z, std::string_view name);
    // Detaches from the parent; with cleanup its actions, scheduled callbacks and listeners stop.
    void removeFromParent(bool cleanup = true);
    void removeChild(Node* child, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    Node* parent() const { return parent_; }
    // Children in drawing order.
    const std::vector<Node*>& children();
    size_t childCount() const { return children_.size(); }
    Node* childByTag(int tag) const;
    // A direct child with this name.
    Node* childByName(std::string_view name) const;
    // A descendant with this name, searched depth first in drawing order.
    Node* findByName(std::string_view name);

    // ---- properties
    Vec2 position() const { return position_; }
    void setPosition(Vec2 p) { position_ = p; }
    void setPosition(float x, float y) { position_ = {x, y}; }
    void setPositionX(float x) { position_.x = x; }
    void setPositionY(float y) { position_.y = y; }
    // Anchor as a fraction of the content size: (0, 0) bottom left, (0.5, 0.5) centre.
    Vec2 anchor() const { return anchor_; }
    void setAnchor(Vec2 a) { anchor_ = a; }
    Size contentSize() const { return contentSize_; }
    virtual void setContentSize(Size s) { contentSize_ = s; }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    void setScale(float s) { scaleX_ = scaleY_ = s; }
    void setScale(float sx, float sy) { scaleX_ = sx, scaleY_ = sy; }
    void setScaleX(float s) { scaleX_ = s; }
    void setScaleY(float s) { scaleY_ = s; }
    // Degrees, clockwise.
    float rotation() const { return rotation_; }
    void setRotation(float degrees) { rotation_ = degrees; }
    // 0..255; a parent's opacity multiplies its children's.
    uint8_t opacity() const { return opacity_; }
    void setOpacity(uint8_t o) { opacity_ = o; }
    // Tint multiplied into the node's own pixels.
    Color3B color() const { return color_; }
    void setColor(Color3B c) { color_ = c; }
    bool isVisible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    int localZ() const { return localZ_; }
    // Moves the node among its siblings as if it had just been added at z.
    void setLocalZ(int z);
    // Nodes with a non-zero global z (and their subtrees) are drawn after all others, by that z.
    int globalZ() const { return globalZ_; }
    void setGlobalZ(int z) { globalZ_ = z; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    const std::string& name() const { return name_; }
    void setName(std::string_view n) { name_ = n; }
    // Layers and scenes place their origin at the position, scaling and turning about the anchor.
    bool ignoresAnchorForPosition() const { return ignoreAnchorForPosition_; }
    void setIgnoreAnchorForPosition(bool v) { ignoreAnchorForPosition_ = v; }

    // ---- space
    // Node space (origin bottom left of the content) to parent space.
    Affine parentTransform() const;
    // Node space to the space of the root of its tree (the scene: design points).
    Affine worldTransform() const;
    Vec2 toNodeSpace(Vec2 world) const;
    Vec2 toWorldSpace(Vec2 local) const;
    // The content rectangle in the parent's space.
    Rect boundingBox() const;

    // ---- actions and scheduled callbacks
    // Starts an action on this node; it runs while the node is in the running scene.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionsByTag(int tag);
    size_t runningActionCount() const;
    // Calls fn once after `delay` seconds (under `key`; the same key replaces).
    void scheduleOnce(std::string key, double delay, std::function<void()> fn);
    // Calls fn(dt) every frame (interval 0) or every `interval` seconds.
    void schedule(std::string key, std::function<void(double)> fn, double interval = 0);
    void unschedule(std::string_view key);
    void unscheduleAll();

    // ---- lifecycle hooks
    // Called when the node joins a running scene (before its children).
    virtual void onEnter();
    // Called when the node leaves the running scene (after its children).
    virtual void onExit();
    // Called on the scene's nodes when the scene's entry transition has finished.
    virtual void onEntryFinished();
    // Stops actions, scheduled callbacks and event listeners of this node and its subtree.
    virtual void cleanup();
    bool isRunning() const { return running_; }

    // ---- drawing and inspection
    // Adds what this node itself shows (not its children) to the draw list.
    virtual void draw(DrawList& list, const Affine& toWorld, float opacity) {}
    // Shows an image (frame animations call this); plain nodes ignore it.
    virtual void showImage(const ImageRef& image) {}
    // The type name written in tree dumps.
    virtual const char* typeName() const { return "Node"; }
    // The image file or frame name shown, for tree dumps.
    virtual std::string imageName() const { return {}; }
    // The text shown, for tree dumps.
    virtual std::string displayedText() const { return {}; }

    // Calls fn for this node and its visible subtree in drawing order (global z included),
    // with each node's world transform and cascaded opacity (0..1).
    void visitInDrawOrder(const std::function<void(Node*, const Affine&, float)>& fn, bool visibleOnly = true);

    // Position in the latest drawing-order walk (used to order touch listeners).
    uint64_t drawOrder() const { return drawOrder_; }

protected:
    ~Node() override;
    // Its engine's pool, so that it goes at the end of that engine's frame.
    AutoreleasePool& releasePool() const override;

private:
    void sortChildren();
    void setParent(Node* p) { parent_ = p; }
    void detachChild(Node* child, size_t index, bool cleanup);
    void enterTree();
    void exitTree();

    Engine* engine_;
    uint64_t engineGeneration_;  // with engine_, names the engine (see EngineHandle)
    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    bool childrenDirty_ = false;
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    uint8_t opacity_ = 255;
    Color3B color_;
    bool visible_ = true;
    int localZ_ = 0;
    uint64_t arrival_ = 0;
    int globalZ_ = 0;
    int tag_ = kNoTag;
    std::string name_;
    bool ignoreAnchorForPosition_ = false;
    bool running_ = false;
    uint64_t drawOrder_ = 0;
};

// Constructs a node-derived object of `engine` (T's constructor takes the engine first), runs
// its init() and autoreleases it; nullptr if init fails.
template <class T, class... Args>
T* createNodeIn(Engine& engine, Args&&... args) {
    T* node = new T(engine, std::forward<Args>(args)...);
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

}  // namespace engine
