// Action timing on the virtual clock at 30 frames per second: each case names the frame in
// which something must have happened and the frame before, in which it must not have.

#include <functional>
#include <string>
#include <vector>

#include "engine/action/Action.h"
#include "engine/action/ActionManager.h"
#include "tests/engine/support/EngineFixture.h"

namespace engine::testing {
namespace {

using namespace engine::act;

// Drives actions frame by frame and checks when their steps run and what state they leave on a
// node. The tests share one pattern: hand a node an action, advance the clock with step(n) and
// compare. One frame is 1/30 s, so wait(0.05) covers one and a half frames, and several cases use
// this to show that time left over in a frame is carried into the next step. Later tests stop
// actions or remove nodes while their actions run, and check the same carry for scheduled
// callbacks.
class ActionTiming : public EngineFixture {};

// A node that records the images shown by frame animations, with the frame number.
class ImageRecorder : public Node {
public:
    using Node::Node;
    // Frame number first, image name second. The number is the engine's own running count, so a
    // test that expects frame 1 has to start its animation before the first step.
    std::vector<std::pair<uint64_t, std::string>> shown;
    void showImage(const ImageRef& image) override { shown.emplace_back(engine().frameCount(), image.name); }
};

struct FireCase {
    const char* name;
    // Builds a new action around the callback to be timed. It is a factory because the callback
    // refers to variables that exist only inside one pass of the test loop.
    std::function<TimedAction*(std::function<void()> mark)> build;
    int frame;  // first frame (1-based) after which `mark` has run
};

// The expected frame is the summed time times 30, rounded up: 0.05 s alone is 1.5 frames and fires
// in frame 2, while 0.05 + 0.05 is 3 frames and fires in frame 3. Starting each step on a fresh
// frame would give 2 + 2 = 4 instead.
TEST_F(ActionTiming, StepsFireInTheFrameTheirSummedTimeFallsIn) {
    const std::vector<FireCase> cases = {
        {"wait then call", [](auto m) { return sequence(wait(0.5), call(m)); }, 15},
        {"half-frame wait lands in the next frame", [](auto m) { return sequence(wait(0.05), call(m)); }, 2},
        {"two half-frame waits carry over", [](auto m) { return sequence(wait(0.05), wait(0.05), call(m)); }, 3},
        {"call first runs in the first frame", [](auto m) { return sequence(call(m), wait(1)); }, 1},
        {"nested sequences", [](auto m) { return sequence(sequence(wait(0.05), wait(0.2)), wait(0.05), call(m)); }, 9},
        {"spawn ends with its longest part",
         [](auto m) { return sequence(spawn(wait(0.2), wait(0.7), moveBy(0.4, {1, 0})), call(m)); }, 21},
        {"repeat of a wait", [](auto m) { return sequence(repeat(wait(0.05), 4), call(m)); }, 6},
        {"eased wait keeps its length", [](auto m) { return sequence(bounceInOut(wait(0.3)), call(m)); }, 9},
        {"frame animation length", [](auto m) {
             // Two images of 0.3 s shown twice last 1.2 s, which is 36 frames.
             return sequence(frames({ImageRef::file("a"), ImageRef::file("b")}, 0.3, 2), call(m));
         }, 36},
        {"600 waits of 0.1 s end at 60 s", [](auto m) {
             // Each wait is 3 frames long, but 0.1 has no exact binary form, so a rounding error
             // that grew over 600 steps would show up as a call beside frame 1800.
             std::vector<TimedAction*> steps(600, nullptr);
             for (auto& s : steps) s = wait(0.1);
             steps.push_back(call(m));
             return sequence(steps);
         }, 1800},
        {"1200 waits of 0.05 s end at 60 s", [](auto m) {
             // Rounding each of these waits up to whole frames would take 2400 frames instead of
             // 1800.
             std::vector<TimedAction*> steps(1200, nullptr);
             for (auto& s : steps) s = wait(0.05);
             steps.push_back(call(m));
             return sequence(steps);
         }, 1800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = addNode();
        // 0 means not run yet. A callback run straight from runAction would also leave 0 here, and
        // the last check of the pass would then fail.
        int firedAt = 0;
        const uint64_t base = engine().frameCount();
        n->runAction(c.build([&] { firedAt = static_cast<int>(engine().frameCount() - base); }));
        step(c.frame - 1);
        EXPECT_EQ(firedAt, 0) << "fired too early";
        step(1);
        EXPECT_EQ(firedAt, c.frame);
        // The callback refers to locals of this pass, so an action that is late must not outlive
        // it.
        n->removeFromParent();
    }
}

// Each action lasts one second from position (10, 10), rotation 10 and opacity 255, and relative
// goals count from there: moveBy {-30, 20} ends at (-20, 30), and rotateBy 360 ends at 370, not
// wrapped to 10. rotateTo 350 turns by -20 rather than +340 and so ends at -10. An instant step
// after wait(1), such as hide or place, has to run in that same thirtieth frame.
TEST_F(ActionTiming, EachKindReachesItsEndStateAtItsEnd) {
    struct Case {
        const char* name;
        std::function<TimedAction*()> build;
        std::function<void(Node*)> check;
    };
    const std::vector<Case> cases = {
        {"moveTo", [] { return moveTo(1, {100, 50}); },
         [](Node* n) { EXPECT_EQ(n->position(), Vec2(100, 50)); }},
        {"moveBy", [] { return moveBy(1, {-30, 20}); },
         [](Node* n) { EXPECT_NEAR(n->position().x, -20, 1e-3); EXPECT_NEAR(n->position().y, 30, 1e-3); }},
        {"scaleTo uniform", [] { return scaleTo(1, 0.5f); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->scaleX(), 0.5f); EXPECT_FLOAT_EQ(n->scaleY(), 0.5f); }},
        {"scaleTo x/y", [] { return scaleTo(1, 0.6f, 0.9f); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->scaleX(), 0.6f); EXPECT_FLOAT_EQ(n->scaleY(), 0.9f); }},
        {"rotateBy", [] { return rotateBy(1, 360); }, [](Node* n) { EXPECT_NEAR(n->rotation(), 370, 1e-3); }},
        {"rotateTo the short way", [] { return rotateTo(1, 350); }, [](Node* n) { EXPECT_NEAR(n->rotation(), -10, 1e-3); }},
        {"fadeOut", [] { return fadeOut(1); }, [](Node* n) { EXPECT_EQ(n->opacity(), 0); }},
        {"fadeTo", [] { return fadeTo(1, 128); }, [](Node* n) { EXPECT_EQ(n->opacity(), 128); }},
        {"tintTo", [] { return tintTo(1, {10, 20, 30}); }, [](Node* n) { EXPECT_EQ(n->color(), Color3B({10, 20, 30})); }},
        {"hide", [] { return sequence(wait(1), hide()); }, [](Node* n) { EXPECT_FALSE(n->isVisible()); }},
        {"place", [] { return sequence(wait(1), place({7, 8})); }, [](Node* n) { EXPECT_EQ(n->position(), Vec2(7, 8)); }},
        {"elastic scale ends exactly", [] { return elasticInOut(sequence(scaleTo(0.8, 0.6f, 0.9f), scaleTo(0.2, 1))); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->scaleX(), 1); EXPECT_FLOAT_EQ(n->scaleY(), 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = addNode({10, 10});
        n->setRotation(10);
        n->setOpacity(255);
        n->runAction(c.build());
        step(30);
        c.check(n);
        // A finished action must leave the node in its last frame, not one frame later.
        EXPECT_EQ(n->runningActionCount(), 0u);
        n->removeFromParent();
    }
}

// After 15 of 30 frames each value is halfway: x from 0 to 100 is 50, scale from 1 to 3 is 2,
// opacity from 255 to 55 is 155.
TEST_F(ActionTiming, MidwayValuesAreLinearWithoutEasing) {
    Node* n = addNode();
    n->runAction(spawn(moveTo(1, {100, 0}), scaleTo(1, 3), fadeTo(1, 55)));
    step(15);
    EXPECT_NEAR(n->position().x, 50, 1e-3);
    EXPECT_NEAR(n->scaleX(), 2, 1e-5);
    EXPECT_EQ(n->opacity(), 155);
}

TEST_F(ActionTiming, EasingCurvesKeepTheirEndPointsAndMiddle) {
    for (Easing e : {Easing::Linear, Easing::BounceInOut, Easing::ElasticInOut, Easing::ExponentialInOut}) {
        SCOPED_TRACE(static_cast<int>(e));
        EXPECT_FLOAT_EQ(ease(e, 0), 0);
        EXPECT_FLOAT_EQ(ease(e, 1), 1);
        // The bounce test further down relies on this: half of the real time must be half of the
        // eased time.
        EXPECT_NEAR(ease(e, 0.5f), 0.5f, 1e-4);
    }
    // The usual shapes: exponential is slow at the ends; elastic overshoots past 1 late on.
    EXPECT_LT(ease(Easing::ExponentialInOut, 0.1f), 0.01f);
    EXPECT_GT(ease(Easing::ElasticInOut, 0.7f), 1.0f);
    EXPECT_LT(ease(Easing::BounceInOut, 0.25f), 0.25f);
}

TEST_F(ActionTiming, AStepTakesItsStartStateWhenItStarts) {
    Node* n = addNode();
    // The call sets scale 3 and x 50, then the scale runs from 3 to 1, and after it the move from
    // 50 to 60. At 0.5 s the scale is therefore 2, and at 1.5 s the move is halfway, at 55.
    TimedAction* built = sequence(call([n] { n->setScale(3); n->setPosition(50, 0); }), scaleTo(1, 1), moveBy(1, {10, 0}));
    n->setScale(1);  // the state when the action was built does not matter
    n->runAction(built);
    step(15);
    EXPECT_NEAR(n->scaleX(), 2, 1e-5);
    step(30);
    EXPECT_NEAR(n->position().x, 55, 1e-3);
}

TEST_F(ActionTiming, ParallelMovesAddUp) {
    Node* n = addNode();
    // Both actions change the position in the same frames, so each has to add its own difference;
    // writing its start plus an offset would wipe out the other's share.
    n->runAction(forever(sequence(moveBy(1, {0, 10}), moveBy(1, {0, -10}))));
    n->runAction(forever(sequence(moveBy(2.1, {5, 0}), moveBy(2.1, {-5, 0}))));
    step(30);
    EXPECT_NEAR(n->position().y, 10, 1e-3);
    EXPECT_NEAR(n->position().x, 5 / 2.1, 1e-3);
    // y repeats every 2 s and x every 4.2 s, so 42 s is 21 full rounds of one and 10 of the other.
    // The wider bound leaves room for rounding over 1260 frames.
    step(30 * 41);  // 42 s: both back to their start
    EXPECT_NEAR(n->position().y, 0, 1e-2);
    EXPECT_NEAR(n->position().x, 0, 1e-2);
}

TEST_F(ActionTiming, EasedSequenceUnderBounceReachesEachGoal) {
    Node* n = addNode();
    // The easing bends the time of the whole inner sequence, not of each step, so goals are met
    // where the eased time, not the real time, reaches the end of a scale.
    n->runAction(forever(bounceInOut(sequence(wait(0.3), scaleTo(0.3, 1.1f), wait(0.3), scaleTo(0.3, 1.0f)))));
    step(18);  // 0.6 s of 1.2 s: eased time 0.5, the end of the first scale
    EXPECT_NEAR(n->scaleX(), 1.1f, 1e-4);
    step(18);
    EXPECT_NEAR(n->scaleX(), 1.0f, 1e-4);
    // forever starts its next round instead of ending, so the action still counts.
    EXPECT_EQ(n->runningActionCount(), 1u);
}

TEST_F(ActionTiming, FrameAnimationShowsEachImageInTurnAndStaysOnTheLast) {
    auto* rec = new ImageRecorder(engine());
    rec->autorelease();
    scene()->addChild(rec);
    std::vector<ImageRef> imgs{ImageRef::file("t1.png"), ImageRef::file("t2.png"), ImageRef::file("t3.png")};
    rec->runAction(frames(imgs, 0.3, 1));  // started before frame 1
    // The three images take 27 frames; going on to 40 shows that neither a further image nor a
    // return to the first follows.
    step(40);
    ASSERT_EQ(rec->shown.size(), 3u);
    // The first image appears in the first frame, the others when their start times are reached:
    // 0.3 s is frame 9 and 0.6 s is frame 18.
    EXPECT_EQ(rec->shown[0], std::make_pair(uint64_t{1}, std::string("t1.png")));
    EXPECT_EQ(rec->shown[1], std::make_pair(uint64_t{9}, std::string("t2.png")));
    EXPECT_EQ(rec->shown[2], std::make_pair(uint64_t{18}, std::string("t3.png")));
    EXPECT_EQ(rec->runningActionCount(), 0u);
}

TEST_F(ActionTiming, StoppingOwnActionsFromACallStepIsSafe) {
    Node* n = addNode();
    bool after = false, replacementRan = false;
    // This runs in the first frame, when the endless move below has been added too, and clears
    // both, including the sequence now being run. The rest of that sequence must be dropped, yet
    // the replacement started inside the same callback has to survive and fire 0.1 s later.
    n->runAction(sequence(call([&] {
                              n->stopAllActions();
                              n->runAction(sequence(wait(0.1), call([&] { replacementRan = true; })));
                          }),
                          call([&] { after = true; })));
    n->runAction(forever(moveBy(1, {1, 0})));
    step(10);
    EXPECT_FALSE(after);
    EXPECT_TRUE(replacementRan);
    // Zero also shows that the endless move was stopped, since it would not end by itself.
    EXPECT_EQ(n->runningActionCount(), 0u);
}

TEST_F(ActionTiming, RemovingTheNodeFromItsOwnCallStepIsSafe) {
    Node* n = addNode();
    bool after = false;
    // The removal may give up the last reference to the node in the middle of its own action, so
    // the second call must not follow.
    n->runAction(sequence(call([n] { n->removeFromParent(); }), call([&] { after = true; })));
    step(3);
    EXPECT_FALSE(after);
    EXPECT_EQ(scene()->childCount(), 0u);
}

TEST_F(ActionTiming, ActionsWaitUntilTheNodeJoinsTheRunningScene) {
    // The RefPtr keeps the node alive while it has no parent.
    RefPtr<Node> n(Node::create(engine()));
    n->runAction(moveBy(1, {30, 0}));
    step(30);
    EXPECT_EQ(n->position().x, 0);
    scene()->addChild(n.get());
    // Half a second after joining gives half of 30; the 30 frames spent outside the scene are not
    // made up.
    step(15);
    EXPECT_NEAR(n->position().x, 15, 1e-3);
}

TEST_F(ActionTiming, RemovalStopsActionsAndScheduledCallbacks) {
    Node* n = addNode();
    bool fired = false, ticked = false;
    n->runAction(sequence(wait(0.2), call([&] { fired = true; })));
    n->scheduleOnce("later", 0.2, [&] { ticked = true; });
    // The extra reference keeps the node usable after its removal, for the count below; release()
    // at the end gives it back.
    n->retain();
    n->removeFromParent();
    EXPECT_EQ(n->runningActionCount(), 0u);
    // 0.2 s is 6 frames, so both callbacks would have come well within these 20.
    step(20);
    EXPECT_FALSE(fired);
    EXPECT_FALSE(ticked);
    n->release();
}

TEST_F(ActionTiming, ScheduledCallbacksCarryTimeOverToo) {
    Node* n = addNode();
    int count = 0;
    n->schedule("tick", [&](double) { ++count; }, 0.05);
    // The interval is 1.5 frames, so 20 calls fit only if the remainder is kept; starting from
    // zero after each call would give one every 2 frames, 15 in all.
    step(30);  // 1 s / 0.05 s
    EXPECT_EQ(count, 20);
    bool once = false;
    n->scheduleOnce("once", 0.5, [&] { once = true; });
    step(14);
    EXPECT_FALSE(once);
    step(1);
    EXPECT_TRUE(once);
}

}  // namespace
}  // namespace engine::testing
