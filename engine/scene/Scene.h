#pragma once
// A scene is the root of one screen's node tree; a layer is a full-screen node that scenes
// put their content in. Both place their origin at their position and scale about their anchor.

#include <string>

#include "engine/input/EventDispatcher.h"
#include "engine/scene/Node.h"

namespace engine {

class Scene : public Node {
public:
    static Scene* create(Engine& engine);
    explicit Scene(Engine& engine);
    bool init() override;
    const char* typeName() const override { return "Scene"; }
    // The name the trace reports for this scene (the game's class name).
    const std::string& className() const { return className_; }
    void setClassName(std::string n) { className_ = std::move(n); }

private:
    std::string className_ = "Scene";
};

class Layer : public Node {
public:
    static Layer* create(Engine& engine);
    explicit Layer(Engine& engine);
    bool init() override;
    const char* typeName() const override { return "Layer"; }

    // Single-touch hooks, called through the listener listenToTouches() registers.
    virtual bool onTouchBegan(const Touch& touch) { return false; }
    virtual void onTouchMoved(const Touch& touch) {}
    virtual void onTouchEnded(const Touch& touch) {}
    virtual void onTouchCancelled(const Touch& touch) {}
    // Registers a one-by-one touch listener at this layer's place in the drawing order that
    // calls the four hooks above.
    TouchListener* listenToTouches(bool swallow);
};

}  // namespace engine
