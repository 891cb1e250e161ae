/*
 * Turns touches into presses on menu items. Menu::init registers one touch listener whose handlers
 * share active_, the item now pressed: onBegan picks it, onMoved switches it as the finger slides,
 * and onEnded or onCancelled clears it. itemAt does the hit test for these handlers, and MenuItem
 * shows the press by switching which of its two images is visible.
 */
#include "engine/scene/Menu.h"

#include <algorithm>

#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"

namespace engine {

MenuItem* MenuItem::create(Engine& engine, Node* normal, Node* selected, Callback callback) {
    return createNodeIn<MenuItem>(engine, normal, selected, std::move(callback));
}

MenuItem::MenuItem(Engine& engine, Node* normal, Node* selected, Callback callback)
    : Node(engine),
      normal_(normal), selectedImage_(selected), callback_(std::move(callback)) {
    setAnchor({0.5f, 0.5f});
}

bool MenuItem::init() {
    if (normal_) {
        setContentSize(normal_->contentSize());
        // With the anchor at the lower left and position 0, the image covers exactly the item's
        // own rectangle, which is what itemAt tests.
        normal_->setAnchor({0, 0});
        normal_->setPosition(0, 0);
        addChild(normal_);
    }
    if (selectedImage_) {
        selectedImage_->setAnchor({0, 0});
        selectedImage_->setPosition(0, 0);
        addChild(selectedImage_);
        // The selected image gives the size only when there is no normal one; with neither, no
        // size is set here.
        if (!normal_) setContentSize(selectedImage_->contentSize());
    }
    updateImages();
    return true;
}

std::string MenuItem::imageName() const { return normal_ ? normal_->imageName() : std::string(); }

void MenuItem::setEnabled(bool e) {
    enabled_ = e;
    // Disabling also ends a press, so the item does not come back looking pressed when it is
    // enabled again.
    if (!e) selected_ = false;
    updateImages();
}

void MenuItem::select() {
    selected_ = true;
    updateImages();
}

void MenuItem::unselect() {
    selected_ = false;
    updateImages();
}

void MenuItem::activate() {
    if (!enabled_) return;
    RefPtr<MenuItem> keep(this);  // the callback may tear the scene down
    if (callback_) callback_(this);
}

void MenuItem::updateImages() {
    // An item without a selected image keeps showing its normal one while pressed.
    bool showSelected = selected_ && selectedImage_;
    if (normal_) normal_->setVisible(!showSelected);
    if (selectedImage_) selectedImage_->setVisible(showSelected);
}

Menu* Menu::create(Engine& engine, std::vector<MenuItem*> items) {
    return createNodeIn<Menu>(engine, std::move(items));
}

Menu::Menu(Engine& engine, std::vector<MenuItem*> items) : Node(engine), initial_(std::move(items)) {
    // The menu's position then means its lower left corner, so at (0, 0) its items are placed in
    // its parent's coordinates.
    setIgnoreAnchorForPosition(true);
    setAnchor({0.5f, 0.5f});
}

bool Menu::init() {
    setContentSize(engine().stage().visibleSize());
    for (MenuItem* item : initial_)
        if (item) addChild(item);
    // addChild has retained the items by now, so the plain pointers are no longer needed.
    initial_.clear();
    listener_ = TouchListener::create();
    listener_->swallow = true;
    listener_->onBegan = [this](const Touch& t) { return onBegan(t); };
    listener_->onMoved = [this](const Touch& t) { onMoved(t); };
    listener_->onEnded = [this](const Touch& t) { onEnded(t); };
    listener_->onCancelled = [this](const Touch& t) { onCancelled(t); };
    // Registered under this node, so that Node's cleanup and destructor can remove it; the
    // handlers hold a plain this and must not outlive the menu.
    engine().events().add(listener_.get(), this);
    return true;
}

void Menu::onEnter() {
    Node::onEnter();
    active_ = nullptr;
}

void Menu::addItem(MenuItem* item, int z) { addChild(item, z); }

MenuItem* Menu::itemAt(Vec2 world) {
    const auto& kids = children();
    // children() is in drawing order, so going backwards finds the topmost item first. Disabled
    // and hidden items are passed over, and one beneath them can be hit.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        Vec2 local = item->toNodeSpace(world);
        Size s = item->contentSize();
        if (Rect(0, 0, s.width, s.height).contains(local)) return item;
    }
    return nullptr;
}

bool Menu::onBegan(const Touch& t) {
    if (!enabled_ || !isVisible()) return false;
    // isVisible tells only of the node itself, so a menu inside a hidden parent has to be found by
    // climbing the tree.
    for (Node* p = parent(); p; p = p->parent())
        if (!p->isVisible()) return false;
    active_ = itemAt(t.location);
    if (!active_) return false;
    active_->select();
    return true;
}

void Menu::onMoved(const Touch& t) {
    MenuItem* now = itemAt(t.location);
    // Sliding off the items leaves active_ null, while the touch stays with the menu; sliding onto
    // an item, the first one or another, presses that one.
    if (now == active_) return;
    if (active_) active_->unselect();
    active_ = now;
    if (active_) active_->select();
}

void Menu::onEnded(const Touch& t) {
    MenuItem* item = active_;
    // Cleared first, and no member is used after activate, because the callback may destroy this
    // menu.
    active_ = nullptr;
    if (!item) return;
    item->unselect();
    // Tested again at the release point, so an item that was left, hidden or disabled since the
    // last move does not fire.
    if (itemAt(t.location) == item) item->activate();
}

void Menu::onCancelled(const Touch&) {
    if (active_) active_->unselect();
    active_ = nullptr;
}

}  // namespace engine
