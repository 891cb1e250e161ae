// The progress bar: the part of the image it shows and its fill action.

#include "engine/action/Action.h"
#include "engine/render/none/NullCanvas.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/SceneRenderer.h"
#include "tests/engine/nodes/NodesFixture.h"

namespace engine::testing {
namespace {

class Bars : public NodesFixture {};

TEST_F(Bars, ShowTheLeftPartOfTheImage) {
    ProgressBar* bar = ProgressBar::create(engine(), "bar.png");
    EXPECT_STREQ(bar->typeName(), "ProgressBar");
    EXPECT_EQ(bar->imageName(), "bar.png");
    EXPECT_EQ(bar->contentSize(), Size(100, 20));
    EXPECT_EQ(bar->midpoint(), Vec2(0, 0.5f));
    EXPECT_EQ(bar->changeRate(), Vec2(1, 0));
    EXPECT_EQ(bar->percentage(), 0);
    bar->setPosition(320, 100);
    scene()->addChild(bar);
    NullCanvas canvas(engine::EngineConfig{}.designSize, true);
    SceneRenderer renderer(canvas);

    struct Case {
        float set, percent;
        int width;  // source pixels drawn (0: nothing)
    } cases[] = {{0, 0, 0}, {25, 25, 25}, {50, 50, 50}, {100, 100, 100}, {140, 100, 100}, {-5, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        bar->setPercentage(c.set);
        EXPECT_FLOAT_EQ(bar->percentage(), c.percent);
        renderer.render(engine().stage());
        if (c.width == 0) {
            EXPECT_TRUE(canvas.items().empty());
            continue;
        }
        ASSERT_EQ(canvas.items().size(), 1u);
        const DrawItem& item = canvas.items()[0];
        EXPECT_EQ(item.source, (PixelRect{0, 0, c.width, 20}));
        // Its left edge stays where the whole bar's left edge is.
        EXPECT_FLOAT_EQ(item.transform.apply({0, 0}).x, 270);
    }
    // Filled from the middle when the midpoint says so.
    bar->setMidpoint({0.5f, 0.5f});
    bar->setPercentage(50);
    EXPECT_EQ(bar->shownRect(), Rect(25, 0, 50, 20));
}

TEST_F(Bars, FillFromToLandsOnTime) {
    ProgressBar* bar = ProgressBar::create(engine(), "bar.png");
    scene()->addChild(bar);
    // The loading overlay's order: wait 1 s, fill 0 to 100 % over 5 s, then a call.
    bool done = false;
    bar->runAction(act::sequence(act::wait(1.0), ProgressBar::fillFromTo(5.0, 0, 100),
                                 act::call([&] { done = true; })));
    struct Case {
        double at;
        float percent;
        bool done;
    } cases[] = {{1.0, 0, false}, {3.5, 50, false}, {5.0, 80, false}, {6.0, 100, true}};
    double now = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        run(c.at - now - 1e-9);
        now = c.at;
        EXPECT_NEAR(bar->percentage(), c.percent, 0.01);
        EXPECT_EQ(done, c.done);
    }
}

}  // namespace
}  // namespace engine::testing
