// Scene replacement under a fade through black, and the frame loop's stop and restart.

#include <new>

#include "engine/action/Action.h"
#include "engine/runtime/Stage.h"
#include "tests/engine/support/EngineFixture.h"

namespace engine::testing {
namespace {

using namespace engine::act;

// A scene that records its hooks with the frame number they ran in.
class HookScene : public Scene {
public:
    using Scene::Scene;
    // The hooks use this pointer without a null check, so it has to be set before the scene
    // enters; make() does that.
    std::vector<std::pair<std::string, uint64_t>>* log = nullptr;
    std::string label;
    bool* destroyed = nullptr;
    void onEnter() override {
        Scene::onEnter();
        log->emplace_back(label + " enter", engine().frameCount());
    }
    // Records before calling the base class, while the other two hooks record after it, so the
    // entry is written while the scene has not yet been torn down.
    void onExit() override {
        log->emplace_back(label + " exit", engine().frameCount());
        Scene::onExit();
    }
    void onEntryFinished() override {
        Scene::onEntryFinished();
        log->emplace_back(label + " shown", engine().frameCount());
    }

protected:
    // Sets the flag when the last reference goes, which lets a test see the exact step at which
    // the stage lets go of a scene.
    ~HookScene() override {
        if (destroyed) *destroyed = true;
    }
};

class StageTest : public EngineFixture {
protected:
    // Ties a new scene to the fixture's engine and log. The label is also its class name, so tests
    // can recognise it through className().
    HookScene* make(const std::string& label, bool* destroyed = nullptr) {
        auto* s = createNodeIn<HookScene>(engine());
        s->log = &log;
        s->label = label;
        s->destroyed = destroyed;
        s->setClassName(label);
        return s;
    }
    // Both the text and the frame number must match, so a hook that ran one frame early or late
    // counts as missing.
    bool has(const std::string& what, uint64_t frame) const {
        for (auto& [w, f] : log)
            if (w == what && f == frame) return true;
        return false;
    }
    std::vector<std::pair<std::string, uint64_t>> log;
};

TEST_F(StageTest, FirstSceneIsShownAtOnce) {
    // A second engine is used because the fixture's stage already has a running scene. The scene
    // itself is made in the fixture's engine, so the zeros below are that engine's frame count.
    Engine e2(EngineConfig{}, EngineServices{});
    HookScene* first = make("first");
    e2.stage().runFirst(first);
    EXPECT_TRUE(has("first enter", 0));
    EXPECT_TRUE(has("first shown", 0));
    EXPECT_EQ(e2.stage().runningScene(), first);
    EXPECT_FALSE(e2.stage().inTransition());
}

TEST_F(StageTest, FadeEntersAtStartSwitchesAtHalfAndShowsAtTheEnd) {
    bool oldGone = false;
    HookScene* a = make("a", &oldGone);
    // A duration of 0 skips the fade, so "a" is the settled running scene before the measured fade
    // begins.
    engine().stage().replace(a, 0);  // replace the fixture's scene at once
    step(1);
    HookScene* b = make("b");
    Node* probe = Node::create(engine());
    b->addChild(probe);
    probe->runAction(moveBy(0.5, {15, 0}));  // built before the fade: runs from the next frame
    engine().stage().replace(b, 0.5);
    // At 30 frames a second the 0.5 s fade takes 15 frames. One frame has already run, so start is
    // 1 and "b" is due to be shown at frame 16.
    const uint64_t start = engine().frameCount();
    EXPECT_TRUE(has("b enter", start));
    EXPECT_TRUE(has("a exit", start));
    EXPECT_EQ(engine().stage().sceneToDraw(), a);
    step(7);  // 0.233 s: still the outgoing scene, nearly black
    EXPECT_EQ(engine().stage().sceneToDraw(), a);
    // Black is complete at half time, 0.25 s; at 0.233 s the fade has covered about 0.93 of the
    // way there, above the 0.8 asked for.
    EXPECT_GT(engine().stage().fadeAmount(), 0.8f);
    step(1);  // 0.267 s: the incoming scene, fading in
    EXPECT_EQ(engine().stage().sceneToDraw(), b);
    // The outgoing scene is no longer drawn but is still held; it is released only when the fade
    // ends.
    EXPECT_FALSE(oldGone);
    step(6);  // 0.467 s
    EXPECT_TRUE(engine().stage().inTransition());
    step(1);  // 0.5 s
    EXPECT_FALSE(engine().stage().inTransition());
    EXPECT_TRUE(has("b shown", start + 15));
    EXPECT_TRUE(oldGone);
    EXPECT_NEAR(probe->position().x, 15, 1e-3);  // the incoming scene's actions ran the whole fade
    auto scenes = trace().capturedOfKind("scene");
    ASSERT_GE(scenes.size(), 2u);
    EXPECT_NE(scenes.back().find("\"name\":\"b\",\"phase\":\"shown\""), std::string::npos) << scenes.back();
}

TEST_F(StageTest, ReplacementDuringATransitionNeitherCrashesNorLeaks) {
    bool firstGone = false, aGone = false, bGone = false, cGone = false;
    engine().stage().replace(make("first", &firstGone), 0);
    // Each replacement below arrives before the half-way point of the fade in progress: "b" after
    // 3 frames, "c" after 5 more, where half of 0.5 s is 7.5 frames.
    engine().stage().replace(make("a", &aGone), 0.5);
    step(3);
    engine().stage().replace(make("b", &bGone), 0.5);
    EXPECT_TRUE(firstGone) << "the scene that was fading out is released at once";
    EXPECT_FALSE(aGone) << "the scene that was coming in now fades out";
    step(5);
    engine().stage().replace(make("c", &cGone), 0.5);
    EXPECT_TRUE(aGone);
    // The last fade needs 15 of these 20 frames. It began at frame 8, so "c" is shown at frame 23,
    // which is the final count of 28 less 5.
    step(20);
    EXPECT_TRUE(bGone);
    EXPECT_FALSE(cGone);
    EXPECT_EQ(engine().stage().runningScene()->className(), "c");
    EXPECT_TRUE(has("c shown", engine().frameCount() - 5));
    // A scene fired from inside an action starts its fade one frame later, with its actions.

}

TEST_F(StageTest, AReplacementFromAnActionCountsFromTheNextFrame) {
    HookScene* next = make("next");
    // The action below captures a bare pointer, so this reference keeps the scene alive until the
    // stage is given it.
    RefPtr<Scene> keep(next);
    Node* n = addNode();
    n->runAction(sequence(wait(0.1), call([n, next] { n->engine().stage().replace(next, 0.5); })));
    // Three frames make up the 0.1 s wait, so the call fires in frame 3 and the scene enters in
    // that same frame. The fade then takes 15 more and ends at frame 18.
    step(3);
    EXPECT_TRUE(has("next enter", 3));
    step(15);
    EXPECT_TRUE(has("next shown", 18));
}

TEST_F(StageTest, InputDuringATransitionIsNotDelivered) {
    int heard = 0;
    auto listen = [&](Scene* s) {
        Node* n = Node::create(engine());
        s->addChild(n);
        TouchListener* l = TouchListener::create();
        // Counts the touch and returns true, since the counter is already above zero when
        // compared.
        l->onBegan = [&](const Touch&) { return ++heard > 0; };
        engine().events().add(l, n);
    };
    HookScene* next = make("next");
    listen(next);
    engine().stage().replace(next, 0.5);
    engine().queueTouch(TouchPhase::Began, {1, 1});
    step(1);
    EXPECT_EQ(heard, 0);
    // Together with the step before it this makes 15 frames, the whole fade. The early touch must
    // be dropped, not kept for later: had it been held back, the final count would be 2.
    step(14);
    engine().queueTouch(TouchPhase::Began, {1, 1});
    step(1);
    EXPECT_EQ(heard, 1);
}

TEST_F(StageTest, StoppedLoopRunsNoFramesUntilRestarted) {
    Node* n = addNode();
    n->runAction(moveBy(1, {30, 0}));
    step(10);
    engine().stage().stopLoop();
    // A full second of steps passes while stopped. The node stays at 10 points and the frame count
    // at 10, so neither actions nor frames move.
    step(30);
    EXPECT_NEAR(n->position().x, 10, 1e-3);
    EXPECT_EQ(engine().frameCount(), 10u);
    engine().stage().startLoop();
    // Five frames at 30 points a second add 5. The stopped second is not caught up, or the node
    // would have reached the end of its move at 30.
    step(5);
    EXPECT_NEAR(n->position().x, 15, 1e-3);
}

TEST_F(StageTest, ExactFitMapsWindowPixelsToDesignPointsBothWays) {
    Stage& s = engine().stage();
    // Each axis gets its own scale: 1080 / 640 = 1.6875 across and 1920 / 960 = 2 down.
    s.setWindowSize({1080, 1920});  // 9:16, not 2:3: stretched, nothing cut
    EXPECT_EQ(s.visibleSize(), Size(640, 960));
    EXPECT_EQ(s.designSizeInPixels(), Size(640, 960)) << "scenes see the design size, not the window";
    EXPECT_EQ(s.windowSize(), Size(1080, 1920));
    // Window y runs down from the top and design y runs up from the bottom, so the window's top
    // left corner is (0, 960).
    Vec2 corner = s.windowToDesign({0, 0});
    EXPECT_NEAR(corner.x, 0, 1e-4);
    EXPECT_NEAR(corner.y, 960, 1e-4);
    Vec2 mid = s.windowToDesign({540, 960});
    EXPECT_NEAR(mid.x, 320, 1e-3);
    EXPECT_NEAR(mid.y, 480, 1e-3);
    // The reverse way: 160 * 1.6875 = 270 across, and (960 - 240) * 2 = 1440 down.
    Vec2 back = s.designToWindow({160, 240});
    EXPECT_NEAR(back.x, 270, 1e-3);
    EXPECT_NEAR(back.y, 1440, 1e-3);
}

TEST_F(StageTest, ExitRequestEndsTheLoopAndIsTraced) {
    engine().requestExit(3);
    EXPECT_TRUE(engine().stage().ended());
    EXPECT_EQ(engine().exitCode(), 3);
    // The request came before any frame had run, so the count must still be 0 after three steps.
    step(3);
    EXPECT_EQ(engine().frameCount(), 0u);
    ASSERT_EQ(trace().capturedOfKind("exit").size(), 1u);
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

// Two engines alive at once keep their own trace, clock and store: an inner engine that
// comes and goes leaves the outer one stamping its events with its own time.
TEST(TwoEngines, EachKeepsItsOwnTraceClockAndServices) {
    // There is no fixture here, so the test turns the log output off and on by itself.
    setLogToStderr(false);
    EngineConfig config;
    config.frameInterval = kFrame;
    Engine outer(config, EngineServices{});
    outer.trace().startCapture();
    outer.stage().startLoop();
    // Thirty frames bring the outer clock to exactly 1 s, a stamp easily told from the inner
    // engine's single frame at 0.033333.
    for (int i = 0; i < 30; ++i) outer.frame(kFrame);
    {
        Engine inner(config, EngineServices{});
        inner.trace().startCapture();
        inner.frame(kFrame);
        inner.store().setInt("k", 2);
        outer.store().setInt("k", 1);
        ASSERT_EQ(inner.trace().capturedOfKind("kv_set").size(), 1u);
        // A match at position 0 means that the event begins with this time stamp.
        EXPECT_EQ(inner.trace().capturedOfKind("kv_set")[0].rfind("{\"t\":0.033333,", 0), 0u);
        EXPECT_EQ(inner.store().getInt("k"), 2);
    }
    // Runs after the inner engine has been destroyed, so a clock shared between the two would show
    // in the stamp of this event.
    outer.requestExit(0);
    auto kv = outer.trace().capturedOfKind("kv_set");
    auto exits = outer.trace().capturedOfKind("exit");
    ASSERT_EQ(kv.size(), 1u) << "the inner engine's write is not in the outer trace";
    EXPECT_EQ(kv[0].rfind("{\"t\":1,", 0), 0u) << kv[0];
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].rfind("{\"t\":1,", 0), 0u) << "after the inner engine ended: " << exits[0];
    EXPECT_EQ(outer.store().getInt("k"), 1);
    setLogToStderr(true);
}

// Each engine's frame and end let go of its own autoreleased objects only, whichever engine
// was current when they were made.
TEST(TwoEngines, EachDrainsOnlyItsOwnReleasePool) {
    setLogToStderr(false);
    EngineConfig config;
    config.frameInterval = kFrame;
    Engine a(config, EngineServices{});
    WeakRef<Node> ofA;
    {
        Engine b(config, EngineServices{});  // current from here on
        ofA = Node::create(a);
        WeakRef<Node> ofB(Node::create(b));
        a.frame(kFrame);
        EXPECT_FALSE(ofA) << "a's frame lets go of a's node";
        EXPECT_TRUE(ofB) << "a's frame leaves b's node to b";
        ofA = Node::create(a);
        b.frame(kFrame);
        EXPECT_FALSE(ofB);
        EXPECT_TRUE(ofA) << "b's frame leaves a's node to a";
    }
    EXPECT_TRUE(ofA) << "b's end leaves a's node to a";
    a.frame(kFrame);
    EXPECT_FALSE(ofA);
    setLogToStderr(true);
}

// A node names its engine by address and generation: a new engine built in the storage of
// the one it was made in is not taken for that one.
TEST(TwoEngines, ANewEngineAtAnEndedEnginesAddressIsNotTakenForIt) {
    setLogToStderr(false);
    alignas(Engine) static unsigned char storage[sizeof(Engine)];
    Engine* first = new (storage) Engine(EngineConfig{}, EngineServices{});
    RefPtr<Node> node(Node::create(*first));
    EngineHandle old = first->handle();
    first->~Engine();
    Engine* second = new (storage) Engine(EngineConfig{}, EngineServices{});
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_FALSE(node->engineAlive());
    EXPECT_FALSE(Engine::alive(old));
    EXPECT_TRUE(Engine::alive(second->handle()));
    node.reset();
    second->~Engine();
    setLogToStderr(true);
}

}  // namespace
}  // namespace engine::testing
