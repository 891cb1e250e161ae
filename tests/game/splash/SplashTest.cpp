// The splash scene: its build, the time line of one launch on the virtual clock, the reset
// promotion keys, the promotion answers it waits for (and those it abandons), and input
// ignored while it runs.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Timeline.h"
#include "game/common/Keys.h"
#include "game/front/Splash.h"
#include "tests/game/GameFixture.h"
#include "tests/game/promotion/PromotionFixture.h"
#include "tests/support/TraceLog.h"

namespace {

constexpr const char* kLeaveLog = "load next scene crash";
constexpr const char* kJingle = "allPubSounds/brightfern-Studio.mp3";

// One string field of every captured event of a kind, in order.
std::vector<std::string> eventField(const engine::Trace& trace, const char* kind, const char* field) {
    return test_support::TraceLog(trace.capturedOfKind(kind)).strings(kind, field);
}

size_t countOf(const std::vector<std::string>& values, const std::string& value) {
    size_t n = 0;
    for (const std::string& v : values) n += v == value;
    return n;
}

bool isMainMenu(const std::string& className) {
    return className == "MainMenu";
}

}  // namespace

namespace game_testing {
namespace {

class SplashScene : public GameFixture {
  protected:
    // Launches as every run does, then starts the splash the way the policy scene hands over.
    void startSplash() {
        ASSERT_TRUE(app_->launchInto("Policy"));
        engine().stage().replace(Splash::createScene(engine()), 0.5);
        splash_ = layer<Splash>();
        ASSERT_NE(splash_, nullptr);
    }
    // Steps until `frames` frames have run since the splash started.
    void stepTo(int frames) {
        while (stepped_ < frames) {
            step();
            ++stepped_;
        }
    }
    size_t jingles() { return countOf(eventField(trace(), "effect", "file"), kJingle); }
    size_t leaveLogs() const { return countOf(log_.lines(), kLeaveLog); }

    engine::LogCapture log_;
    Splash* splash_ = nullptr;
    int stepped_ = 0;
};

TEST_F(SplashScene, BuildPlacesTheStoppedBurstsAndTheLogoRunningItsTimeline) {
    startSplash();
    ASSERT_NE(splash_->logoNode, nullptr);
    ASSERT_NE(splash_->logoTimeline, nullptr);
    struct Expected {
        engine::Node* node;
        engine::Vec2 at;
        int z;
    };
    for (const Expected& e :
         {Expected{splash_->podiumBurst, {320, 430}, 6}, Expected{splash_->candyBurst, {320, 420}, 6},
          Expected{splash_->logoNode, {320, 480}, 0}}) {
        ASSERT_NE(e.node, nullptr);
        EXPECT_EQ(e.node->parent(), splash_);
        EXPECT_EQ(e.node->position(), e.at);
        EXPECT_EQ(e.node->localZ(), e.z);
    }
    EXPECT_EQ(splash_->logoNode->anchor(), engine::Vec2(0.5f, 0.5f));
    EXPECT_FALSE(splash_->podiumBurst->isActive());
    EXPECT_FALSE(splash_->candyBurst->isActive());
    EXPECT_TRUE(splash_->logoTimeline->hasAnimation("timeLineSN"));
    EXPECT_EQ(splash_->logoTimeline->target(), splash_->logoNode);
    EXPECT_FALSE(splash_->logoTimeline->isPlaying());
}

// Each mark of the launch, one frame before it and at it (30 frames a second from the start
// of the fade-in).
TEST_F(SplashScene, TheTimeLineOfOneLaunch) {
    startSplash();
    engine::Stage& stage = engine().stage();
    struct Mark {
        const char* what;
        int frames;
        std::function<void()> before, at;
    };
    const std::vector<Mark> marks = {
        {"fade-in ends, logo animation starts", 15,
         [&] {
             EXPECT_TRUE(stage.inTransition());
             EXPECT_FALSE(splash_->logoTimeline->isPlaying());
         },
         [&] {
             EXPECT_FALSE(stage.inTransition());
             EXPECT_TRUE(splash_->logoTimeline->isPlaying());
             EXPECT_EQ(splash_->logoTimeline->currentAnimation(), "timeLineSN");
         }},
        {"bursts and jingle", 45,
         [&] {
             EXPECT_FALSE(splash_->candyBurst->isActive() || splash_->podiumBurst->isActive());
             EXPECT_EQ(jingles(), 0u);
         },
         [&] {
             EXPECT_TRUE(splash_->candyBurst->isActive() && splash_->podiumBurst->isActive());
             EXPECT_EQ(jingles(), 1u);
             EXPECT_EQ(eventField(trace(), "effect", "file").size(), 1u) << "the jingle is the only sound";
         }},
        {"HTTP client shut down, leaving scheduled", 150,
         [&] {
             EXPECT_FALSE(splash_->leaving());
             EXPECT_EQ(leaveLogs(), 0u);
         },
         [&] {
             EXPECT_TRUE(splash_->leaving());
             EXPECT_EQ(leaveLogs(), 1u);
             EXPECT_EQ(running()->className(), "Splash");
         }},
        {"fade to the main menu starts", 180,
         [&] {
             EXPECT_EQ(running()->className(), "Splash");
             EXPECT_FALSE(stage.inTransition());
         },
         [&] {
             EXPECT_TRUE(isMainMenu(running()->className())) << running()->className();
             EXPECT_TRUE(stage.inTransition());
         }},
        {"main menu shown", 195, [&] { EXPECT_TRUE(stage.inTransition()); },
         [&] {
             EXPECT_FALSE(stage.inTransition());
             EXPECT_TRUE(isMainMenu(running()->className())) << running()->className();
         }},
    };
    for (const Mark& mark : marks) {
        SCOPED_TRACE(mark.what);
        stepTo(mark.frames - 1);
        mark.before();
        stepTo(mark.frames);
        mark.at();
    }
    stepTo(400);
    EXPECT_EQ(leaveLogs(), 1u);
    EXPECT_EQ(jingles(), 1u);
    // The scene trace: the splash entered and shown, then the main menu, nothing else.
    std::vector<std::string> names = eventField(trace(), "scene", "name"), phases = eventField(trace(), "scene", "phase");
    ASSERT_GE(names.size(), 4u);
    std::vector<std::string> lastFour(names.end() - 4, names.end());
    EXPECT_EQ(lastFour[0], "Splash");
    EXPECT_EQ(lastFour[1], "Splash");
    EXPECT_TRUE(isMainMenu(lastFour[2]) && lastFour[3] == lastFour[2]) << lastFour[2] << " " << lastFour[3];
    EXPECT_EQ(phases.back(), "shown");
}

TEST_F(SplashScene, LeavingIsScheduledOnce) {
    startSplash();
    stepTo(30);
    splash_->loadNextScene();
    splash_->loadNextScene();
    EXPECT_EQ(leaveLogs(), 1u);
    // The main menu comes 1.0 s after the first call; the 5.0 s mark no longer schedules a second.
    stepTo(59);
    EXPECT_EQ(running()->className(), "Splash");
    stepTo(60);
    EXPECT_TRUE(isMainMenu(running()->className())) << running()->className();
    stepTo(250);
    EXPECT_EQ(leaveLogs(), 1u);
    EXPECT_EQ(countOf(eventField(trace(), "scene", "phase"), "enter"), 3u) << "policy, splash, main menu";
}

TEST_F(SplashScene, WithNoNetworkThePromotionKeysHoldTheirResetValues) {
    // An earlier run left promotion values behind.
    boot([](engine::KeyValueStore& s) {
        for (const char* key : {keys::rulesMetaResponce, keys::rulesExitMetaResponce, keys::exitImagePath,
                                keys::adImagePath, keys::newImagePath})
            s.setString(key, "from an earlier run");
        s.setBool(keys::laodingImages, false);
        for (const char* key : {keys::downloadAdImageComplete, keys::downloadExitImageComplete,
                                keys::downloadThumbImageComplete})
            s.setBool(key, true);
    });
    startSplash();
    const std::vector<std::string> order = {keys::rulesMetaResponce,
                                            keys::rulesExitMetaResponce,
                                            keys::exitImagePath,
                                            keys::adImagePath,
                                            keys::newImagePath,
                                            keys::laodingImages,
                                            keys::downloadAdImageComplete,
                                            keys::downloadExitImageComplete,
                                            keys::downloadThumbImageComplete};
    std::vector<std::string> written = eventField(trace(), "kv_set", "key");
    ASSERT_GE(written.size(), order.size());
    EXPECT_EQ(std::vector<std::string>(written.end() - order.size(), written.end()), order);
    stepTo(195);
    EXPECT_TRUE(isMainMenu(running()->className()));
    EXPECT_FALSE(engine().stage().inTransition());
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(store().getString(order[i]), "NULL") << order[i];
    EXPECT_TRUE(store().getBool(keys::laodingImages));
    for (size_t i = 6; i < order.size(); ++i) EXPECT_FALSE(store().getBool(order[i], true)) << order[i];
    EXPECT_EQ(countEvents("http"), 0u);
}

TEST_F(SplashScene, TouchesAndTheBackKeyChangeNothing) {
    startSplash();
    EXPECT_EQ(engine().events().listenerCount(), 0u);
    // A touch and a back press during the fade-in (not delivered), on the logo and at the bursts.
    for (int frames : {5, 20, 50, 120, 160}) {
        SCOPED_TRACE(frames);
        stepTo(frames);
        EXPECT_EQ(engine().events().listenerCount(), 0u);
        tap(320, 480);
        tap(320, 425);
        engine().queueKey(engine::KeyCode::Back, true);
        step();
        engine().queueKey(engine::KeyCode::Back, false);
        step();
        stepped_ += 6;
    }
    EXPECT_FALSE(engine().exitRequested());
    // The hand-over keeps its time: still the splash just before 6.0 s, the main menu at it.
    stepTo(179);
    EXPECT_EQ(running()->className(), "Splash");
    stepTo(180);
    EXPECT_TRUE(isMainMenu(running()->className()));
    EXPECT_EQ(jingles(), 1u);
    EXPECT_EQ(eventField(trace(), "effect", "file").size(), 1u);
}

}  // namespace
}  // namespace game_testing

namespace promotion_testing {
namespace {

using promotion::kExitRulesPath;
using promotion::kStartRulesPath;

class SplashPromotion : public PromotionFixture {
  protected:
    void startSplash() {
        ASSERT_TRUE(app_->launchInto("Policy"));
        engine().stage().replace(Splash::createScene(engine()), 0.5);
        ASSERT_EQ(engine().stage().runningScene()->className(), "Splash");
    }
};

TEST_F(SplashPromotion, APromptAnswerIsReadBeforeTheSplashLeaves) {
    serve();
    boot();
    startSplash();
    EXPECT_EQ(countEvents("http"), 2u);
    // Each frame waits for the answers on their way, as a phone's would have them by then, so
    // slow runs still see a prompt server.
    for (int frame = 0; frame < 140 && countEvents("http_done") < 2; ++frame) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (engine().networkPending() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        step();
    }
    ASSERT_EQ(countEvents("http_done"), 2u);
    EXPECT_LT(engine().time(), 5.0);
    EXPECT_NE(store().getString(keys::rulesMetaResponce), "NULL");
    EXPECT_NE(store().getString(keys::rulesExitMetaResponce), "NULL");
}

TEST_F(SplashPromotion, AnAnswerAfterTheFiveSecondMarkIsNeverProcessed) {
    // The server holds both answers until the 5.0 s mark has passed, however slowly the
    // frames run, and the client waits for them.
    promo::Fault held = holdAnswers();
    serve(serverFixture(), {{kStartRulesPath, held}, {kExitRulesPath, held}});
    boot();
    startSplash();
    EXPECT_EQ(countEvents("http"), 2u);
    step(150);
    server_.releaseHeld();
    EXPECT_EQ(countEvents("http_done"), 0u);
    pumpFor(1.5);
    EXPECT_EQ(countEvents("http_done"), 0u);
    EXPECT_EQ(store().getString(keys::rulesMetaResponce), "NULL");
    EXPECT_EQ(store().getString(keys::rulesExitMetaResponce), "NULL");
    EXPECT_TRUE(store().getBool(keys::laodingImages));
    EXPECT_EQ(countEvents("download"), 0u);
    EXPECT_EQ(Promotion::instance(*engine_)->reportCount(), 0);
}

}  // namespace
}  // namespace promotion_testing
