// Start-up, the launch values, the app lifecycle, the sound switches, the shared animations,
// the touch gate and the activity skeleton.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/action/Action.h"
#include "engine/platform/FileSystem.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/common/Keys.h"
#include "game/common/SceneDirectory.h"
#include "game/front/Policy.h"
#include "game/scene_base/SceneFactory.h"
#include "game/demos/SkeletonDemo.h"
#include "tests/game/GameFixture.h"
#include "tests/support/TraceLog.h"

namespace game_testing {
namespace {

using engine::StoredValue;

// Every launch value, in the order the policy scene writes them.
std::vector<std::pair<std::string, StoredValue>> launchValues() {
    // The order counts as much as the values: the fresh-store test looks for these keys as one
    // unbroken run in the traced writes. There are 8 + 10 + 3 = 21 entries.
    std::vector<std::pair<std::string, StoredValue>> v = {
        {keys::scaleY, false},    {keys::adData, 0},         {keys::totalCoins, 20},   {keys::currentLevel, 0},
        {keys::soundState, true}, {keys::effectState, true}, {keys::touchState, true}, {keys::bannerAllowed, false},
    };
    // scene_0 starts true, scene_1 to scene_9 false.
    for (int i = 0; i < 10; ++i) v.emplace_back("scene_" + std::to_string(i), i == 0);
    v.insert(v.end(), {{keys::useCase, 2}, {keys::load, 5}, {keys::show, 1}});
    return v;
}

class Spine : public GameFixture {};

TEST_F(Spine, StartUpConfiguresTheEngineAndRunsThePolicySceneAtOnce) {
    // launchFinished carries out the start-up itself, so the checks up to the first step describe
    // the state before any frame has run.
    ASSERT_TRUE(app_->launchFinished());
    engine::Stage& stage = engine().stage();
    EXPECT_EQ(stage.viewName(), "thisGame");
    EXPECT_DOUBLE_EQ(stage.frameInterval(), 1.0 / 30);
    EXPECT_EQ(stage.designSize(), engine::Size(640, 960));
    EXPECT_EQ(engine().files().searchPaths(), (std::vector<std::string>{"Armatures", "misc", "scenes", "sounds"}));
    ASSERT_NE(running(), nullptr);
    EXPECT_EQ(running()->className(), "Policy");
    EXPECT_FALSE(stage.inTransition());
    // The hand-over: 0.1 s after it was shown, a 0.5 s fade to the splash scene.
    step(2);
    // 0.1 s is three frames of 1/30 s: after two the policy scene still runs, and the third swaps
    // it.
    EXPECT_EQ(running()->className(), "Policy");
    step(1);
    EXPECT_EQ(running()->className(), "Splash");
    // The new scene counts as running from the start of the fade. Its 0.5 s are 15 frames, so 14
    // leave the transition open and one more closes it.
    step(14);
    EXPECT_TRUE(stage.inTransition());
    step(1);
    EXPECT_FALSE(stage.inTransition());
}

TEST_F(Spine, AFreshStoreAndOneLeftByAnEarlierRunGetTheSameLaunchValues) {
    for (bool earlierRun : {false, true}) {
        SCOPED_TRACE(earlierRun ? "earlier run" : "fresh");
        // The callback fills the store before start-up writes to it. The seeded launch keys all
        // differ from their launch values, so one that start-up failed to overwrite would show up
        // below.
        boot([earlierRun](engine::KeyValueStore& s) {
            if (!earlierRun) return;
            s.setBool(keys::soundState, false);
            s.setBool(keys::touchState, false);
            s.setBool(keys::scaleY, true);
            s.setInt(keys::adData, 48);
            s.setInt(keys::useCase, 3);
            s.setBool("scene_4", true);
            // Not a launch value, so it has to survive the start-up: 35 stays 35.
            s.setInt(keys::kCollectedCoins, 35);
        });
        ASSERT_TRUE(app_->launchFinished());
        std::vector<std::string> expectedOrder;
        for (const auto& [key, value] : launchValues()) {
            SCOPED_TRACE(key);
            // An absent key reads as an empty optional, which never equals a wrapped value, so a
            // missing write fails here too.
            EXPECT_EQ(store().read(key), std::optional<StoredValue>(value));
            expectedOrder.push_back(key);
        }
        // The launch writes come in one run, in their fixed order.
        std::vector<std::string> written = test_support::TraceLog(trace().capturedOfKind("kv_set")).strings("kv_set", "key");
        // std::search needs the keys next to each other. Writes before or after the run do not
        // matter, but one in the middle would break the match.
        EXPECT_NE(std::search(written.begin(), written.end(), expectedOrder.begin(), expectedOrder.end()), written.end())
            << ::testing::PrintToString(written);
        EXPECT_EQ(store().getInt(keys::kCollectedCoins), earlierRun ? 35 : 0);
        // Tests for the key being absent; a stored false would still give a filled optional and
        // fail.
        EXPECT_FALSE(store().read(keys::isOnMain)) << "never written at start-up";
    }
}

TEST_F(Spine, StartingInANamedSceneWritesTheLaunchValuesFirst) {
    ASSERT_TRUE(app_->launchInto("SkeletonDemo"));
    EXPECT_EQ(running()->className(), "SkeletonDemo");
    // 20 comes from the launch values, while the level below is written by the demo as it is
    // built. Both being present shows that a direct launch does not bypass the start-up writes.
    EXPECT_EQ(store().getInt(keys::totalCoins), 20);
    EXPECT_EQ(store().getInt(keys::kLevelSelected), 1);
    EXPECT_FALSE(app_->launchInto("NoSuchScene"));
}

TEST_F(Spine, EveryNeighbourIsARealSceneAndAnUnknownNameIsLogged) {
    ASSERT_TRUE(app_->launchInto("Policy"));
    for (const char* name : {"MainMenu", "GamePlaySceneSelection", "GamePlaySceneJewleryShop", "GamePlaySceneJewleryMaking",
                             "GamePlayScene_4", "GamePlayScene_5", "GamePlayScene_6", "GamePlayScene_7",
                             "GamePlaySceneDressUp", "GamePlaySceneSnapShot"}) {
        engine::Scene* scene = sceneNamed(engine(), name);
        ASSERT_NE(scene, nullptr) << name;
        EXPECT_EQ(scene->className(), name);
        EXPECT_FALSE(scene->children().empty()) << name << " has its layer";
    }
    engine::LogCapture log;
    // An unknown name still yields a scene, empty but carrying the name, so the caller gets no
    // null. launchInto differs: it answers false for the same name.
    engine::Scene* unknown = sceneNamed(engine(), "NoSuchScene");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->className(), "NoSuchScene");
    EXPECT_TRUE(unknown->children().empty());
    EXPECT_TRUE(log.contains("no scene class 'NoSuchScene'"));
}

TEST_F(Spine, BackgroundStopsFramesAndTouchesNothingElse) {
    ASSERT_TRUE(app_->launchInto("SkeletonDemo"));
    step(3);
    // Counted before going to the background, so that the comparisons at the end cover both the
    // way out and the way back.
    size_t writes = countEvents("kv_set"), stops = countEvents("effects_stopped"), vols = countEvents("music_volume");
    app_->enteredBackground();
    step(30);
    // The 30 steps in the background add nothing, and they are not made up later: the count goes
    // from 3 to 5, not to 35.
    EXPECT_EQ(engine().frameCount(), 3u);
    app_->enteredForeground();
    step(2);
    EXPECT_EQ(engine().frameCount(), 5u);
    EXPECT_EQ(running()->className(), "SkeletonDemo");
    EXPECT_EQ(countEvents("kv_set"), writes);
    EXPECT_EQ(countEvents("effects_stopped"), stops);
    EXPECT_EQ(countEvents("music_volume"), vols);
}

TEST_F(Spine, SoundSwitchesAreReadOnceWhenTheObjectIsMade) {
    store().setBool(keys::soundState, false);
    store().setBool(keys::effectState, false);
    // Making the object also sets the engine's music volume from soundState, 0 for off and 1 for
    // on. A Music made later therefore changes the volume for the whole engine.
    Music quiet(engine());
    EXPECT_FLOAT_EQ(engine().audio().musicVolume(), 0.0f);
    store().setBool(keys::effectState, true);
    // 0 stands for no effect started; the loud object below gets a nonzero id for the same sound.
    EXPECT_EQ(quiet.playEffect("sounds/selection.mp3"), 0u) << "the switch was off when the object was made";
    quiet.playbackGroundMusic("sounds/bg.mp3");
    EXPECT_TRUE(audio().musicFile().empty());
    quiet.stopAllEffect();  // harmless with nothing playing
    // effectState is already true from above, so the next object finds both switches on.
    store().setBool(keys::soundState, true);
    Music loud(engine());
    EXPECT_FLOAT_EQ(engine().audio().musicVolume(), 1.0f);
    EXPECT_NE(loud.playEffect("sounds/selection.mp3", true), 0u);
    loud.playbackGroundMusic("sounds/bg.mp3");
    EXPECT_EQ(audio().musicFile(), "sounds/bg.mp3");
    loud.setbackGroundMusicVolume(0.25f);
    EXPECT_FLOAT_EQ(engine().audio().musicVolume(), 0.25f);
}

TEST_F(Spine, AbsentSwitchesReadAsOff) {
    // No launch has run in this test, so neither switch is in the store. The launch values would
    // have turned both on.
    Music m(engine());
    EXPECT_FALSE(m.musicOn());
    EXPECT_FALSE(m.effectsOn());
}

TEST_F(Spine, BuildingAnySceneReopensTheTouchGate) {
    ASSERT_TRUE(app_->launchInto("SkeletonDemo"));
    auto* demo = layer<SkeletonDemo>();
    ASSERT_NE(demo, nullptr);
    demo->disableSceneTouch();
    EXPECT_FALSE(demo->isSceneTouchEnable());
    // The gate lives in the store and not in a scene, which is why building a second scene opens
    // it for the demo that is still running.
    store().setBool(keys::touchState, false);
    // The scene is built but never run, so the RefPtr keeps it alive for the checks and releases
    // it at the end.
    engine::RefPtr<engine::Scene> hold(SkeletonDemo::createScene(engine()));
    EXPECT_TRUE(demo->isSceneTouchEnable());
    demo->disableSceneTouch();
    demo->enableSceneTouch();
    EXPECT_TRUE(store().getBool(keys::touchState));
}

// A node that records the images a frame animation shows.
class ImageRecorder : public engine::Node {
public:
    using engine::Node::Node;
    std::vector<std::string> shown;
    // Notes the image name in place of showing it. Repeats are kept, so `shown` gives the exact
    // sequence.
    void showImage(const engine::ImageRef& image) override { shown.push_back(image.name); }
};

class AnimationsTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        ASSERT_TRUE(app_->launchInto("SkeletonDemo"));
        anim = layer<SkeletonDemo>();
        ASSERT_NE(anim, nullptr);
    }
    // The default place (100, 100) is the rest position that the shake probes measure from: a
    // shake of 10 in x peaks at 110. Being a child of the demo layer puts the node in the running
    // scene.
    engine::Node* node(engine::Vec2 at = {100, 100}) {
        engine::Node* n = engine::Node::create(engine());
        n->setPosition(at);
        anim->addChild(n);
        return n;
    }
    // Also serves as the Animations object whose methods are under test.
    SkeletonDemo* anim = nullptr;
};

TEST_F(AnimationsTest, EachLoopHasItsShapeAtItsKeyTimes) {
    struct Probe {
        // Frames since the animation started, not since the previous probe, so the probes of a
        // case must be in rising order.
        int frame;
        std::function<void(engine::Node*)> check;
    };
    struct Case {
        const char* name;
        std::function<void(Animations*, engine::Node*)> start;
        std::vector<Probe> probes;
    };
    auto scale = [](float x, float y) {
        return [x, y](engine::Node* n) {
            EXPECT_NEAR(n->scaleX(), x, 1e-3);
            EXPECT_NEAR(n->scaleY(), y, 1e-3);
        };
    };
    auto at = [](float x, float y) {
        return [x, y](engine::Node* n) {
            EXPECT_NEAR(n->position().x, x, 1e-3);
            EXPECT_NEAR(n->position().y, y, 1e-3);
        };
    };
    // Takes a range because a fade caught part-way has no handy exact value; equal bounds pin it
    // to one value.
    auto opacity = [](int lo, int hi) {
        return [lo, hi](engine::Node* n) {
            EXPECT_GE(n->opacity(), lo);
            EXPECT_LE(n->opacity(), hi);
        };
    };
    // Probe frames are times in units of 1/30 s. A 0.3 s shake is out at frame 9, back at 18 and
    // out again at 27. The blink is full at frame 2 (0.067 s) and dark by frame 6, since its fade
    // out ends at 0.17 s. The dark time ends at 5.17 s, so frame 155 (5.167 s) is still dark and
    // frame 156 (5.2 s) is part-way into the next fade in.
    const std::vector<Case> cases = {
        // 1.55 s a cycle; two cycles end at 3.1 s on frame 93, back at rest.
        {"scaleUpDown1", [](Animations* a, engine::Node* n) { a->scaleUpDown1(n, 1, 2, 3); },
         {{23, [](engine::Node* n) { EXPECT_LT(n->scaleX(), 0.7f); EXPECT_LT(n->scaleY(), 0.95f); }},
          {93, scale(1, 1)}}},
        // 1.2 s a cycle; half way (eased 0.5) the first scale has just ended.
        {"scaleUpDown", [](Animations* a, engine::Node* n) { a->scaleUpDown(n, 0.3f, 1.1f, 1.0f); },
         {{18, scale(1.1f, 1.1f)}, {36, scale(1, 1)}, {54, scale(1.1f, 1.1f)}}},
        {"shakeNode", [](Animations* a, engine::Node* n) { a->shakeNode(n, 10, 0, 0.3f); },
         {{9, at(110, 100)}, {18, at(100, 100)}, {27, at(110, 100)}}},
        {"shakeNode still", [](Animations* a, engine::Node* n) { a->shakeNode(n, 0, 0, 0.3f); },
         {{9, at(100, 100)}, {40, at(100, 100)}}},
        {"shakeNodeEase", [](Animations* a, engine::Node* n) { a->shakeNodeEase(n, 10, 0, 0.3f); },
         {{3, [](engine::Node* n) { EXPECT_LT(n->position().x, 101.0f); }}, {9, at(110, 100)}, {18, at(100, 100)}}},
        // In over 0.05 s, held 0.07 s, out over 0.05 s, dark for 5 s.
        {"eyeBlink", [](Animations* a, engine::Node* n) { n->setOpacity(0); a->eyeBlink(n, 0.07f); },
         {{2, opacity(255, 255)}, {6, opacity(0, 0)}, {155, opacity(0, 0)}, {156, opacity(1, 254)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Node* n = node();
        c.start(anim, n);
        int done = 0;
        for (const Probe& p : c.probes) {
            // Steps just the difference to the last probe, for example 9 frames from probe 9 to
            // probe 18.
            step(p.frame - done);
            done = p.frame;
            SCOPED_TRACE(p.frame);
            p.check(n);
        }
        EXPECT_EQ(n->runningActionCount(), 1u) << "it never ends";
        // Taken out so that the endless motion does not run on during the next case.
        n->removeFromParent();
    }
}

TEST_F(AnimationsTest, ScaleUpDown1IgnoresItsNumbers) {
    engine::Node* a = node();
    engine::Node* b = node();
    anim->scaleUpDown1(a, 0, 0, 0);
    // Deliberately far from the zeros above, so any use of the numbers would pull the two nodes
    // apart.
    anim->scaleUpDown1(b, 9, -4, 100);
    // 60 frames are 2 s, more than one whole 1.55 s cycle. The ASSERT stops at the first frame
    // that differs instead of reporting each one after it.
    for (int i = 0; i < 60; ++i) {
        step();
        ASSERT_FLOAT_EQ(a->scaleX(), b->scaleX());
        ASSERT_FLOAT_EQ(a->scaleY(), b->scaleY());
    }
}

TEST_F(AnimationsTest, PlayAnimationFrameRangesAreAsymmetric) {
    struct Case {
        int count;
        bool reverse;
        std::vector<std::string> shown;
    };
    // Forward shows 1 to count - 1 and leaves out image 0; reverse shows count - 1 down to 0. So 5
    // forward and 4 reverse both show four images, while a count of 1 shows nothing forward and
    // image 0 in reverse.
    const Case cases[] = {
        {5, false, {"t/1.png", "t/2.png", "t/3.png", "t/4.png"}},
        {4, true, {"t/3.png", "t/2.png", "t/1.png", "t/0.png"}},
        {1, false, {}},
        {1, true, {"t/0.png"}},
    };
    for (const Case& c : cases) {
        // Packs the case into one number for failure messages: 50 is five forward, 41 is four in
        // reverse.
        SCOPED_TRACE(c.count * 10 + c.reverse);
        auto* rec = engine::createNodeIn<ImageRecorder>(engine());
        anim->addChild(rec);
        anim->playAnimation(rec, c.count, "t/", 0.3f, 1, c.reverse);
        // Even at 0.3 s an image, four images take 1.2 s or 36 frames, so the run is over by now.
        step(40);
        EXPECT_EQ(rec->shown, c.shown);
        EXPECT_EQ(rec->runningActionCount(), 0u);
        rec->removeFromParent();
    }
}

TEST_F(AnimationsTest, RunSceneFadesForHalfASecond) {
    anim->runScene(Policy::createScene(engine()));
    EXPECT_TRUE(engine().stage().inTransition());
    step(14);
    EXPECT_TRUE(engine().stage().inTransition());
    step(1);
    EXPECT_FALSE(engine().stage().inTransition());
    // Still the policy scene after 15 frames: its own 0.1 s hand-over has not happened during the
    // fade.
    EXPECT_EQ(running()->className(), "Policy");
}

// Starts each test with a demo whose buttons answer: the 190 frames in SetUp are 6.33 s, past the
// cover's 6.2 s.
class Skeleton : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        ASSERT_TRUE(app_->launchInto("SkeletonDemo"));
        demo = layer<SkeletonDemo>();
        ASSERT_NE(demo, nullptr);
        // The ad-loading cover keeps the buttons disabled for the first 6.2 s.
        step(190);
    }
    // Counts the scene entries in the whole trace, the launch included, so tests compare it with
    // an earlier count.
    size_t sceneEnters() const {
        return test_support::TraceLog(engine_->trace().capturedOfKind("scene"))
            .all("scene", [](const test_support::Event& e) { return e.str("phase") == "enter"; })
            .size();
    }
    SkeletonDemo* demo = nullptr;
};

TEST_F(Skeleton, ButtonsBandAndHintSitWhereTheFramePutsThem) {
    ActivitySkeleton& k = demo->skeleton;
    EXPECT_EQ(k.backButton->position(), engine::Vec2(580, 860));
    EXPECT_EQ(k.nextButton->position(), engine::Vec2(580, 730));
    EXPECT_EQ(k.menu->localZ(), 1);
    EXPECT_EQ(k.blackBand->localZ(), 20);
    EXPECT_EQ(k.exitLayer->localZ(), 100);
    EXPECT_EQ(k.touchSparkle->localZ(), 100);
    EXPECT_EQ(k.completionSparkle->position(), engine::Vec2(420, 170));
    EXPECT_EQ(k.hintCircle->localZ(), 30);
    // The particle systems exist from the build on but stay idle until something starts them.
    for (auto* p : {k.explosion, k.textureSparkle, k.touchSparkle, k.completionSparkle, k.popupSparkle})
        EXPECT_FALSE(p->isActive());
    EXPECT_EQ(store().getInt(keys::kLevelSelected), 1);
}

TEST_F(Skeleton, BackOrNextPressedTwiceInOneFrameChangesSceneOnce) {
    size_t before = sceneEnters();
    // Equal counts before and after mean that the old scene's listeners went away with it.
    const size_t listeners = engine().events().listenerCount();
    // Two full taps on next and then one on back are queued before a single step, so all three are
    // handled in the same frame. The first one leaves the scene, and the rest must neither change
    // it again nor repeat the selection sound.
    for (int i = 0; i < 2; ++i) {
        engine().queueTouch(engine::TouchPhase::Began, {580, 730});
        engine().queueTouch(engine::TouchPhase::Ended, {580, 730});
    }
    engine().queueTouch(engine::TouchPhase::Began, {580, 860});
    engine().queueTouch(engine::TouchPhase::Ended, {580, 860});
    step();
    EXPECT_EQ(sceneEnters(), before + 1);
    EXPECT_EQ(engine().events().listenerCount(), listeners) << "only the new scene's own listeners";
    size_t selections = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (auto& e : audio().playedEffects()) selections += e.file == "sounds/selection.mp3";
    EXPECT_EQ(selections, 1u);
    EXPECT_EQ(countEvents("effects_stopped"), 1u);
}

TEST_F(Skeleton, ATouchOnAButtonMakesNoSparkleAndATouchElsewhereAlwaysDoes) {
    engine::ParticleSystem* sparkle = demo->skeleton.touchSparkle;
    engine().queueTouch(engine::TouchPhase::Began, {580, 860});
    step();
    EXPECT_FALSE(sparkle->isActive());
    EXPECT_EQ(demo->touchesSeen, 0);
    // Ends the touch without a release on the button, so the scene is not left and the demo
    // pointer stays good for the second half.
    engine().queueTouch(engine::TouchPhase::Cancelled, {580, 860});
    step();
    tap(200, 300);
    EXPECT_TRUE(sparkle->isActive());
    EXPECT_EQ(sparkle->position(), engine::Vec2(200, 300));
    EXPECT_EQ(demo->touchesSeen, 1);
}

TEST_F(Skeleton, TheBlackBandCoversTheStripAboveTheShrunkenLayer) {
    // With the anchor at the bottom left the layer shrinks towards the bottom edge: its top falls
    // from 960 to 912, which leaves a strip of 48 to cover.
    demo->setAnchor({0, 0});
    demo->setScaleY(0.95f);  // what the banner shrink does
    // The band is shrunk along with its layer, so it is measured after the world transform. To
    // reach 960 on screen it must extend to at least 960 / 0.95, about 1010.5, in the layer's own
    // units.
    engine::Affine world = demo->skeleton.blackBand->worldTransform();
    engine::Size s = demo->skeleton.blackBand->contentSize();
    engine::Rect band = world.applyToRect({0, 0, s.width, s.height});
    EXPECT_LE(band.minX(), 0);
    EXPECT_GE(band.maxX(), 640);
    // The small allowance absorbs float rounding at the 912 edge.
    EXPECT_LE(band.minY(), 960 * 0.95f + 1e-3f);
    EXPECT_GE(band.maxY(), 960);
}

}  // namespace
}  // namespace game_testing
