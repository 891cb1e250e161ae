// Two games in one process, each on its own engine: the hub is played in one and the jewelry
// shop in the other, frame by frame in turn. Nothing of one (store, trace, host messages,
// clock, nodes) may show up in the other.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/recording/RecordingHost.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "engine/store/KeyValueStore.h"
#include "game/activities/GamePlaySceneJewleryShop.h"
#include "game/common/Keys.h"
#include "tests/game/bridge/HostTestSupport.h"

namespace game_testing {
namespace {

// One engine with the game's application on it, a recording host wired to the application.
struct Game {
    Game() {
        engine::EngineConfig config;
        config.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
        engine::EngineServices services;
        services.makeAudio = [](engine::Engine& e) { return std::make_unique<engine::RecordingAudio>(e.files()); };
        engine = std::make_unique<engine::Engine>(config, std::move(services));
        engine->trace().startCapture();
        app = std::make_unique<SparkleApplication>(*engine);
        host().setReceiver([this](const std::string& text) { app->receiveHostMessage(text); });
    }
    ~Game() {
        app.reset();
        engine.reset();
    }
    engine::RecordingHost& host() {
        return static_cast<engine::RecordingHost&>(engine->service<engine::HostChannel>().transport());
    }
    engine::KeyValueStore& store() { return engine->store(); }
    engine::Scene* running() { return engine->stage().runningScene(); }
    // The class names of the scenes this engine's trace reports.
    std::set<std::string> tracedScenes() const {
        std::set<std::string> names;
        test_support::TraceLog log(engine->trace().capturedOfKind("scene"));
        for (const test_support::Event& e : log.events()) names.insert(e.str("name"));
        return names;
    }
    // Whether every node of the running scene belongs to this engine.
    bool ownsEveryNode() {
        bool all = true;
        running()->visitInDrawOrder(
            [&](engine::Node* n, const engine::Affine&, float) { all = all && &n->engine() == engine.get(); }, false);
        return all;
    }

    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<SparkleApplication> app;
};

class TwoGames : public ::testing::Test {
protected:
    void SetUp() override { engine::setLogToStderr(false); }
    void TearDown() override { engine::setLogToStderr(true); }
    // Steps both games `frames` frames, one frame of each in turn.
    void stepBoth(int frames) {
        for (int i = 0; i < frames; ++i) {
            hub.engine->frame(kFrame);
            shop.engine->frame(kFrame);
        }
    }
    void waitBoth(double seconds) { stepBoth(static_cast<int>(seconds * 30 + 0.5)); }
    // A tap on one game; the other steps alongside it.
    void tap(Game& on, engine::Vec2 p) {
        on.engine->queueTouch(engine::TouchPhase::Began, p);
        stepBoth(1);
        on.engine->queueTouch(engine::TouchPhase::Ended, p);
        stepBoth(1);
    }

    Game hub;
    Game shop;
};

TEST_F(TwoGames, EachPlaysItsOwnSceneOnItsOwnStoreTraceHostAndClock) {
    shop.store().setInt(keys::kCollectedCoins, 40);
    ASSERT_TRUE(hub.app->launchInto("GamePlaySceneSelection"));
    ASSERT_TRUE(shop.app->launchInto("GamePlaySceneJewleryShop"));
    auto* layer = dynamic_cast<GamePlaySceneJewleryShop*>(shop.running()->children().front());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(shop.store().getInt(keys::kEarnCoin), 40);
    EXPECT_EQ(hub.store().getInt(keys::kEarnCoin), 0) << "the other game's coins are not here";

    // The hub's next opens the shop through the hub's own scene directory (before the hub's
    // interstitial covers its buttons), while the other game's shop is played up to its second
    // prop, paying coins into its own store only.
    waitBoth(0.6);
    tap(hub, {383, 829});
    tap(shop, layer->propPositions[0]);
    waitBoth(2.4);
    tap(shop, layer->hintPositions[0]);
    waitBoth(1.3);
    tap(shop, layer->hintPositions[1]);
    waitBoth(3.2);
    ASSERT_TRUE(layer->propArmed[1]);
    EXPECT_EQ(shop.store().getInt(keys::kCollectedCoins), 45);
    EXPECT_EQ(hub.store().getInt(keys::kCollectedCoins), 0);
    EXPECT_TRUE(hub.ownsEveryNode());
    EXPECT_TRUE(shop.ownsEveryNode());

    // The shop's back opens the hub in its own game.
    tap(shop, layer->skeleton.backButton->position());
    waitBoth(1);
    EXPECT_EQ(hub.running()->className(), "GamePlaySceneJewleryShop");
    EXPECT_EQ(shop.running()->className(), "GamePlaySceneSelection");
    EXPECT_TRUE(hub.ownsEveryNode());
    EXPECT_TRUE(shop.ownsEveryNode());
    EXPECT_EQ(hub.tracedScenes(), (std::set<std::string>{"GamePlaySceneSelection", "GamePlaySceneJewleryShop"}));
    EXPECT_EQ(shop.tracedScenes(), (std::set<std::string>{"GamePlaySceneJewleryShop", "GamePlaySceneSelection"}));

    // What each sent went to its own host and its own trace, and nothing else.
    sendHostMessage(*hub.engine, "onlyTheHub");
    for (Game* g : {&hub, &shop}) {
        std::vector<std::string> traced;
        for (const HostOut& h : hostOuts(g->engine->trace())) traced.push_back(h.text);
        EXPECT_EQ(traced, g->host().sent());
        EXPECT_FALSE(traced.empty());
    }
    EXPECT_EQ(hub.host().sent().back(), R"({"calling_method_name":"onlyTheHub"})");
    for (const std::string& text : shop.host().sent()) EXPECT_EQ(text.find("onlyTheHub"), std::string::npos);

    // A message from one host reaches that game's bridge only.
    int hubCalls = 0, shopCalls = 0;
    AddSelector(*hub.engine, "probe", "ping", [&](engine::Node*, const HostDictionary&) { ++hubCalls; }, nullptr);
    AddSelector(*shop.engine, "probe", "ping", [&](engine::Node*, const HostDictionary&) { ++shopCalls; }, nullptr);
    shop.host().reply(R"({"calling_method_name":"ping"})");
    stepBoth(1);
    EXPECT_EQ(shopCalls, 1);
    EXPECT_EQ(hubCalls, 0);

    // The clocks are apart: frames of one leave the other's time where it was.
    const double shopTime = shop.engine->time();
    for (int i = 0; i < 15; ++i) hub.engine->frame(kFrame);
    EXPECT_DOUBLE_EQ(shop.engine->time(), shopTime);
    EXPECT_NEAR(hub.engine->time() - shopTime, 0.5, 1e-9);
}

// One game ending leaves the other running as it was.
TEST_F(TwoGames, OneEndingLeavesTheOtherPlaying) {
    ASSERT_TRUE(hub.app->launchInto("GamePlaySceneSelection"));
    ASSERT_TRUE(shop.app->launchInto("GamePlaySceneJewleryShop"));
    waitBoth(1);
    shop.app.reset();
    shop.engine.reset();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) hub.engine->frame(kFrame);
    };
    frames(30);
    hub.engine->queueTouch(engine::TouchPhase::Began, {383, 829});
    frames(1);
    hub.engine->queueTouch(engine::TouchPhase::Ended, {383, 829});
    frames(30);
    EXPECT_EQ(hub.running()->className(), "GamePlaySceneJewleryShop");
    EXPECT_TRUE(hub.ownsEveryNode());
}

}  // namespace
}  // namespace game_testing
