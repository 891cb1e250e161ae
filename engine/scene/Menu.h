#pragma once
// Menus: a menu holds items and claims a touch that starts on an enabled item; the item fires
// when the touch is released inside it. A disabled item, or a disabled menu, takes no touch.

#include <functional>

#include "engine/input/EventDispatcher.h"
#include "engine/scene/Node.h"

namespace engine {

class MenuItem : public Node {
public:
    using Callback = std::function<void(MenuItem*)>;
    // An item showing `normal`, or `selected` while pressed (either may be nullptr).
    static MenuItem* create(Engine& engine, Node* normal, Node* selected, Callback callback);
    MenuItem(Engine& engine, Node* normal, Node* selected, Callback callback);
    bool init() override;
    const char* typeName() const override { return "MenuItem"; }
    std::string imageName() const override;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool isSelected() const { return selected_; }
    void select();
    void unselect();
    // Runs the callback (when enabled).
    void activate();
    void setCallback(Callback cb) { callback_ = std::move(cb); }
    Node* normalImage() const { return normal_; }
    Node* selectedImage() const { return selectedImage_; }

private:
    void updateImages();
    Node* normal_;
    Node* selectedImage_;
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

class Menu : public Node {
public:
    static Menu* create(Engine& engine, std::vector<MenuItem*> items = {});
    Menu(Engine& engine, std::vector<MenuItem*> items);
    bool init() override;
    void onEnter() override;
    const char* typeName() const override { return "Menu"; }

    void addItem(MenuItem* item, int z = 0);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    // The enabled, visible item under a point in world space, topmost first.
    MenuItem* itemAt(Vec2 world);

private:
    bool onBegan(const Touch& t);
    void onMoved(const Touch& t);
    void onEnded(const Touch& t);
    void onCancelled(const Touch& t);

    std::vector<MenuItem*> initial_;
    RefPtr<TouchListener> listener_;
    MenuItem* active_ = nullptr;
    bool enabled_ = true;
};

}  // namespace engine
