// The horizontal scroll view: dragging, menus inside it, timed scrolls and the edges.

#include "engine/action/Action.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItemImage.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/nodes/NodesFixture.h"

namespace engine::testing {
namespace {

class Scrolling : public NodesFixture {
protected:
    // The hub's layout: a 640 x 960 view over content 1280 wide, a menu inside it.
    void SetUp() override {
        NodesFixture::SetUp();
        view_ = ScrollView::create(engine(), {640, 960});
        view_->setContainerSize({1280, 960});
        Sprite* bg = Sprite::create(engine(), "white.png");
        bg->setAnchor({0, 0});
        view_->addContent(bg);
        item_ = menuItemWithImages(engine(), "arrow.png", "arrow.png", [this](MenuItem*) { ++taps_; });
        item_->setPosition(158, 616);
        Menu* menu = Menu::create(engine(), {item_});
        menu->setPosition(0, 0);
        view_->addContent(menu, 6);
        scene()->addChild(view_);
    }
    // Down, moves of `dx` per frame, up: one phase per frame as the runner does it.
    void drag(Vec2 from, float dx, int moves) {
        engine().queueTouch(TouchPhase::Began, from);
        step(1);
        for (int i = 1; i <= moves; ++i) {
            engine().queueTouch(TouchPhase::Moved, {from.x + dx * i, from.y});
            step(1);
        }
        engine().queueTouch(TouchPhase::Ended, {from.x + dx * moves, from.y});
        step(1);
    }
    ScrollView* view_ = nullptr;
    MenuItem* item_ = nullptr;
    int taps_ = 0;
};

TEST_F(Scrolling, DragMovesTheContentWithinItsEdges) {
    EXPECT_STREQ(view_->typeName(), "ScrollView");
    EXPECT_FLOAT_EQ(view_->minOffset(), -640);
    drag({500, 300}, -20, 5);
    EXPECT_FLOAT_EQ(view_->offset(), -100);
    EXPECT_FALSE(view_->isDragging());
    drag({500, 300}, -100, 10);  // far past the right end
    EXPECT_FLOAT_EQ(view_->offset(), -640);
    drag({100, 300}, 300, 4);  // and back past the left end
    EXPECT_FLOAT_EQ(view_->offset(), 0);
    // Vertical movement does not scroll.
    engine().queueTouch(TouchPhase::Began, {300, 300});
    step(1);
    engine().queueTouch(TouchPhase::Moved, {300, 500});
    step(1);
    engine().queueTouch(TouchPhase::Ended, {300, 500});
    step(1);
    EXPECT_FLOAT_EQ(view_->offset(), 0);
}

TEST_F(Scrolling, TouchOnAMenuInsideGoesToTheMenuAndDoesNotScroll) {
    drag({158, 616}, -30, 3);  // starts on the activity button
    EXPECT_FLOAT_EQ(view_->offset(), 0);
    EXPECT_EQ(taps_, 0);  // released outside the item: no tap either
    engine().queueTouch(TouchPhase::Began, {158, 616});
    step(1);
    engine().queueTouch(TouchPhase::Ended, {158, 616});
    step(1);
    EXPECT_EQ(taps_, 1);
    // Scrolled, the button moves with the content and is hit at its new place.
    view_->setOffset(-100);
    engine().queueTouch(TouchPhase::Began, {58, 616});
    step(1);
    engine().queueTouch(TouchPhase::Ended, {58, 616});
    step(1);
    EXPECT_EQ(taps_, 2);
}

TEST_F(Scrolling, DoesNotSwallowSoALayerBelowStillHearsTheTouch) {
    int heard = 0;
    Layer* below = Layer::create(engine());
    scene()->addChild(below, -1);
    RefPtr<TouchListener> l = TouchListener::create();
    l->onBegan = [&](const Touch&) { return ++heard, false; };
    engine().events().add(l.get(), below);
    drag({400, 200}, -10, 2);
    EXPECT_EQ(heard, 1);
    EXPECT_FLOAT_EQ(view_->offset(), -20);
}

TEST_F(Scrolling, TimedScrollsLandOnTimeAndReplaceEachOther) {
    struct Case {
        const char* what;
        bool eased;
    } cases[] = {{"linear", false}, {"eased", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view_->setOffset(0);
        view_->scrollToRightEnd(1.0, c.eased);
        EXPECT_TRUE(view_->isScrolling());
        step(15);
        EXPECT_NEAR(view_->offset(), -320, c.eased ? 1.0 : 0.01);  // both curves pass the middle at half time
        step(14);
        EXPECT_TRUE(view_->isScrolling());
        EXPECT_GT(view_->offset(), -640);
        step(1);
        EXPECT_FALSE(view_->isScrolling());
        EXPECT_FLOAT_EQ(view_->offset(), -640);
    }
    // A new scroll replaces the running one, starting from where the content is.
    view_->scrollToLeftEnd(4.0, false);
    step(30);
    EXPECT_NEAR(view_->offset(), -480, 0.01);
    view_->scrollTo(-600, 0.5, false);
    step(15);
    EXPECT_FLOAT_EQ(view_->offset(), -600);
    step(60);
    EXPECT_FLOAT_EQ(view_->offset(), -600);  // the replaced scroll does not come back
    // Offsets beyond the edges are clamped; a drag stops a timed scroll.
    view_->scrollTo(500, 0, false);
    EXPECT_FLOAT_EQ(view_->offset(), 0);
    view_->scrollToRightEnd(2.0, true);
    step(3);
    drag({300, 300}, 5, 1);
    EXPECT_FALSE(view_->isScrolling());
}

}  // namespace
}  // namespace engine::testing
