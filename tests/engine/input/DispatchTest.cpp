// Touch and key dispatch: order, claiming, swallowing, and listeners changing mid-dispatch.

#include <string>
#include <vector>

#include "engine/input/EventDispatcher.h"
#include "engine/scene/Menu.h"
#include "tests/engine/support/EngineFixture.h"

namespace engine::testing {
namespace {

// Sends touches and keys through the engine's dispatcher and checks which listeners hear them, and
// in what order. Listeners made by the helper write to a shared log, which the tests compare after
// sending phases with touch(), so an extra call shows as well as a missing one. A touch begins at
// the listeners in turn; one that returns true from onBegan claims it and hears the later phases.
// The menu tests build on the same helpers and put a plain claiming node underneath, to show what
// the menu let through.
class DispatchTest : public EngineFixture {
protected:
    // A listener that records its hooks into `log` under `name`.
    TouchListener* listener(const std::string& name, bool claim, bool swallow) {
        TouchListener* l = TouchListener::create();
        l->swallow = swallow;
        // name and claim are copied into the hook because it runs after this call has returned;
        // the log is reached through the fixture.
        l->onBegan = [this, name, claim](const Touch&) {
            log.push_back(name + ":began");
            return claim;
        };
        l->onMoved = [this, name](const Touch&) { log.push_back(name + ":moved"); };
        l->onEnded = [this, name](const Touch&) { log.push_back(name + ":ended"); };
        return l;
    }
    void touch(TouchPhase p, Vec2 at = {5, 5}) { engine().events().dispatchTouch(p, at); }
    std::vector<std::string> log;
};

// The listeners are added in mixed order, so the result has to come from sorting: -5, -1, then the
// nodes at z 5, 2 and 0, then +1. None of them swallows, so each one hears the beginning.
TEST_F(DispatchTest, OrderIsFixedNegativeThenTopmostNodeThenFixedPositive) {
    Node* low = addNode();
    Node* high = addNode();
    high->setLocalZ(5);
    Node* mid = addNode();
    mid->setLocalZ(2);
    EventDispatcher& ev = engine().events();
    ev.add(listener("fixed+1", false, false), 1);
    ev.add(listener("low", false, false), low);
    ev.add(listener("high", false, false), high);
    ev.add(listener("fixed-1", false, false), -1);
    ev.add(listener("mid", false, false), mid);
    ev.add(listener("fixed-5", false, false), -5);
    touch(TouchPhase::Began);
    EXPECT_EQ(log, (std::vector<std::string>{"fixed-5:began", "fixed-1:began", "high:began", "mid:began",
                                             "low:began", "fixed+1:began"}));
}

// top returns false, so the touch passes on and top hears no more of it. front claims and
// swallows, so back never hears the beginning although it would claim, and without a claim it gets
// no move or end either.
TEST_F(DispatchTest, ClaimersAloneHearTheRestAndSwallowingStopsTheBeginning) {
    Node* back = addNode();
    Node* front = addNode();
    front->setLocalZ(1);
    Node* top = addNode();
    top->setLocalZ(2);
    EventDispatcher& ev = engine().events();
    ev.add(listener("back", true, false), back);
    ev.add(listener("front", true, true), front);  // claims and swallows
    ev.add(listener("top", false, false), top);    // hears the beginning only
    touch(TouchPhase::Began);
    touch(TouchPhase::Moved);
    touch(TouchPhase::Ended);
    EXPECT_EQ(log, (std::vector<std::string>{"top:began", "front:began", "front:moved", "front:ended"}));
}

TEST_F(DispatchTest, ListenersOfNodesOutsideTheRunningSceneHearNothing) {
    // Held here because it has no parent yet. Its listener is added once, before the node joins
    // the scene, so whether it hears is settled at each dispatch and not when it is added.
    RefPtr<Node> loose(Node::create(engine()));
    engine().events().add(listener("loose", true, true), loose.get());
    touch(TouchPhase::Began);
    EXPECT_TRUE(log.empty());
    scene()->addChild(loose.get());
    touch(TouchPhase::Began);
    EXPECT_EQ(log, (std::vector<std::string>{"loose:began"}));
}

TEST_F(DispatchTest, RemovingEveryListenerFromAHookStopsTheDispatchSafely) {
    Node* a = addNode();
    Node* b = addNode();
    b->setLocalZ(1);
    EventDispatcher& ev = engine().events();
    TouchListener* first = listener("first", true, false);
    // Replaces the recording hook. It goes on using its captures after removeAll() has dropped its
    // own listener, so the listener has to stay alive until the hook returns.
    first->onBegan = [&](const Touch&) {
        log.push_back("first:began");
        ev.removeAll();
        ev.add(listener("added", true, false), a);  // heard from the next touch on
        return true;
    };
    ev.add(first, b);
    ev.add(listener("second", true, false), a);
    touch(TouchPhase::Began);
    // Nobody hears this end: first claimed the touch but is gone, and added was not heard at the
    // beginning, so it holds no claim.
    touch(TouchPhase::Ended);
    touch(TouchPhase::Began);
    EXPECT_EQ(log, (std::vector<std::string>{"first:began", "added:began"}));
    EXPECT_EQ(ev.listenerCount(), 1u);
}

TEST_F(DispatchTest, RemovingANodeRemovesItsListeners) {
    Node* n = addNode();
    engine().events().add(listener("n", true, true), n);
    // Removing the node has to be enough; an entry left behind would refer to a node that may no
    // longer exist.
    n->removeFromParent();
    EXPECT_EQ(engine().events().listenerCount(), 0u);
}

// The false argument means a release, so onReleased runs. The node's listener comes before fixed
// priority 3, as with touches, and neither swallows, so both hear each key. Backspace counts as a
// back key.
TEST_F(DispatchTest, KeyListenersAllHearTheKey) {
    Node* n = addNode();
    std::vector<std::string> keys;
    KeyListener* k1 = KeyListener::create();
    k1->onReleased = [&](KeyCode c) { keys.push_back(isBackKey(c) ? "node:back" : "node:other"); };
    KeyListener* k2 = KeyListener::create();
    k2->onReleased = [&](KeyCode c) { keys.push_back(isBackKey(c) ? "fixed:back" : "fixed:other"); };
    engine().events().add(k1, n);
    engine().events().add(k2, 3);
    engine().events().dispatchKey(KeyCode::Backspace, false);
    engine().events().dispatchKey(KeyCode::Other, false);
    EXPECT_EQ(keys, (std::vector<std::string>{"node:back", "fixed:back", "node:other", "fixed:other"}));
}

TEST_F(DispatchTest, ASwallowingKeyListenerKeepsTheKeyFromLaterOnesUntilItGoes) {
    Node* n = addNode();
    std::vector<std::string> keys;
    auto make = [&](const char* name, bool swallow) {
        KeyListener* k = KeyListener::create();
        k->swallow = swallow;
        // keys is captured by reference and must outlive the dispatches; name points to a string
        // literal, so copying the pointer is enough.
        k->onPressed = [&keys, name](KeyCode) { keys.push_back(std::string(name) + ":down"); };
        return k;
    };
    KeyListener* first = make("first", true);  // heard, then nothing after it
    engine().events().add(make("node", false), n);
    engine().events().add(make("later", false), 3);
    // Added last but heard first, since -5 goes before the node's listener and 3 after it.
    engine().events().add(first, -5);
    engine().events().dispatchKey(KeyCode::Back, true);
    EXPECT_EQ(keys, (std::vector<std::string>{"first:down"}));
    first->setEnabled(false);  // a listener that does not hear swallows nothing
    engine().events().dispatchKey(KeyCode::Back, true);
    engine().events().remove(first);
    engine().events().dispatchKey(KeyCode::Back, true);
    // The list grows over all three presses: one entry while first swallows, two once it is
    // disabled, two more once it is removed.
    EXPECT_EQ(keys, (std::vector<std::string>{"first:down", "node:down", "later:down", "node:down", "later:down"}));
}

class MenuTest : public DispatchTest {
protected:
    // The image is 100 by 50 and centred on the given point, so an item at (100, 100) covers x 50
    // to 150 and y 75 to 125. The item writes through fired on each activation, so the counter
    // must outlive it.
    MenuItem* item(Vec2 at, int* fired) {
        Node* img = Node::create(engine());
        img->setContentSize({100, 50});
        MenuItem* it = MenuItem::create(engine(), img, nullptr, [fired](MenuItem*) { ++*fired; });
        it->setPosition(at);
        return it;
    }
};

TEST_F(MenuTest, AnItemFiresOnReleaseInsideAndItsMenuClaimsTheTouch) {
    int fired = 0;
    Menu* menu = Menu::create(engine(), {item({100, 100}, &fired)});
    menu->setPosition(0, 0);
    // z 1 puts the menu ahead of under, which sits at 0, so under hears just the touches that the
    // menu leaves alone.
    scene()->addChild(menu, 1);
    Node* under = addNode();
    engine().events().add(listener("under", true, true), under);
    struct Case {
        const char* name;
        Vec2 down, up;
        int fired;
        bool underHeard;
    };
    // The point (150, 125) is exactly half the size away from the centre, so the border counts as
    // inside. A release at (300, 300) fires nothing, yet under stays silent, because the menu took
    // the touch when it began.
    const Case cases[] = {
        {"tap on the item", {100, 100}, {102, 98}, 1, false},
        {"release outside", {100, 100}, {300, 300}, 0, false},
        {"touch beside the item", {200, 100}, {200, 100}, 0, true},
        {"edge of the item", {150, 125}, {150, 125}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both records are cleared so that a case sees only its own touch.
        fired = 0;
        log.clear();
        touch(TouchPhase::Began, c.down);
        touch(TouchPhase::Ended, c.up);
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(!log.empty(), c.underHeard);
    }
}

TEST_F(MenuTest, DisabledItemsAndMenusTakeNoTouch) {
    int fired = 0;
    MenuItem* it = item({100, 100}, &fired);
    Menu* menu = Menu::create(engine(), {it});
    scene()->addChild(menu, 1);
    Node* under = addNode();
    engine().events().add(listener("under", true, true), under);
    it->setEnabled(false);
    touch(TouchPhase::Began, {100, 100});
    touch(TouchPhase::Ended, {100, 100});
    EXPECT_EQ(fired, 0);
    // The two entries are under:began and under:ended; with the item disabled, the menu claims
    // neither.
    EXPECT_EQ(log.size(), 2u) << "the touch went through to the node below";
    it->setEnabled(true);
    // The item is enabled again by now, so the unchanged count below comes from the menu's own
    // switch.
    menu->setEnabled(false);
    touch(TouchPhase::Began, {100, 100});
    touch(TouchPhase::Ended, {100, 100});
    EXPECT_EQ(fired, 0);
    menu->setEnabled(true);
    touch(TouchPhase::Began, {100, 100});
    touch(TouchPhase::Ended, {100, 100});
    EXPECT_EQ(fired, 1);
}

TEST_F(MenuTest, AnItemCallbackThatRemovesEveryListenerIsSafe) {
    int fired = 0;
    MenuItem* it = item({100, 100}, &fired);
    // Runs during the dispatch of the release and takes away the menu's listener while the menu is
    // still handling that touch, so the item and the menu have to stay valid until it returns.
    it->setCallback([&](MenuItem* self) {
        ++fired;
        self->engine().events().removeAll();
        self->setEnabled(false);
    });
    scene()->addChild(Menu::create(engine(), {it}), 1);
    // The second tap finds no listener and a disabled item, so the count stays at 1.
    for (int i = 0; i < 2; ++i) {
        touch(TouchPhase::Began, {100, 100});
        touch(TouchPhase::Ended, {100, 100});
    }
    EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace engine::testing
