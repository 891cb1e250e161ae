// The main menu: what its build puts where and writes in which order, the staged entrance on
// the virtual clock, the title's loop, the touch sparkle, and its two buttons during and after
// the entrance.

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Trace.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/ads/mainAd.h"
#include "game/common/Keys.h"
#include "game/front/MainMenu.h"
#include "tests/game/GameFixture.h"
#include "tests/support/TraceLog.h"

namespace game_testing {
namespace {

// One string field of every captured event of a kind, in order.
std::vector<std::string> fieldOf(const engine::Trace& trace, const char* kind, const char* field) {
    return test_support::TraceLog(trace.capturedOfKind(kind)).strings(kind, field);
}

class MainMenuScene : public GameFixture {
protected:
    // Launches straight into the main menu: its entrance starts at once.
    void show(std::function<void(engine::KeyValueStore&)> prepare = nullptr) {
        if (prepare) {
            boot(prepare);
        }
        ASSERT_TRUE(app_->launchInto("MainMenu"));
        menu_ = layer<MainMenu>();
        ASSERT_NE(menu_, nullptr);
        ASSERT_NE(menu_->popup, nullptr);
    }
    // Steps until `seconds` have passed since the main menu was shown.
    void stepTo(double seconds) {
        while (frames_ * kFrame < seconds - 1e-9) {
            step();
            ++frames_;
        }
    }
    void back() {
        engine().queueKey(engine::KeyCode::Back, true);
        engine().queueKey(engine::KeyCode::Back, false);
        step();
        ++frames_;
    }
    void tapAt(engine::Vec2 p) {
        engine().queueTouch(engine::TouchPhase::Began, p);
        step();
        engine().queueTouch(engine::TouchPhase::Ended, p);
        step();
        frames_ += 2;
    }
    // Without network the privacy panel comes in over the buttons; the back key takes it out
    // and the buttons answer again 0.5 s later.
    void closePrivacyPanel() {
        back();
        stepTo(frames_ * kFrame + 0.55);
        ASSERT_TRUE(menu_->menu->isEnabled());
    }
    std::vector<std::string> urls() { return fieldOf(trace(), "url", "url"); }

    MainMenu* menu_ = nullptr;
    int frames_ = 0;
};

TEST_F(MainMenuScene, BuildPlacesEveryPieceAndWritesItsKeysInOrder) {
    show();
    struct Piece {
        const char* what;
        engine::Node* node;
        engine::Vec2 at;
        int z;
    };
    const Piece pieces[] = {
        {"background", menu_->background, {0, 0}, 0},
        {"title", menu_->title, {445, 654}, 5},
        {"artwork 1 (off screen)", menu_->artwork[0], {2000, 334}, 0},
        {"artwork 2", menu_->artwork[1], {598, 10}, 1},
        {"artwork 3", menu_->artwork[2], {194, 374}, 2},
        {"artwork 4", menu_->artwork[3], {125, 70}, 3},
        {"flower", menu_->flower, {445, 654}, 12},
        {"play burst", menu_->playBurst, {350, 342}, 50},
        {"play", menu_->playButton, {350, 342}, 0},
        {"more fun", menu_->moreFunButton, {529, 132}, 0},
        {"menu", menu_->menu, {0, 0}, 10},
        {"black band", menu_->blackBand, {0, 960}, 20},
        {"popup", menu_->popup, {0, 0}, 30},
    };
    for (const Piece& p : pieces) {
        ASSERT_NE(p.node, nullptr) << p.what;
        EXPECT_FLOAT_EQ(p.node->position().x, p.at.x) << p.what;
        EXPECT_FLOAT_EQ(p.node->position().y, p.at.y) << p.what;
        EXPECT_EQ(p.node->localZ(), p.z) << p.what;
    }
    EXPECT_EQ(menu_->title->imageName(), "mainMenu/text/3.png");
    EXPECT_FLOAT_EQ(menu_->artwork[1]->scaleX(), 0);
    EXPECT_FLOAT_EQ(menu_->artwork[1]->anchor().y, 0);
    EXPECT_EQ(menu_->artwork[2]->opacity(), 0);
    EXPECT_EQ(menu_->flower->totalParticles(), 50);
    EXPECT_TRUE(menu_->flower->isActive());
    EXPECT_FALSE(menu_->touchSparkle->isActive());
    EXPECT_FALSE(menu_->playBurst->isActive());
    EXPECT_FLOAT_EQ(menu_->moreFunButton->rotation(), 10);
    ASSERT_EQ(menu_->menu->children().size(), 2u);
    EXPECT_EQ(menu_->menu->children()[0], menu_->moreFunButton);
    EXPECT_EQ(menu_->menu->children()[1], menu_->playButton);

    EXPECT_EQ(fieldOf(trace(), "music", "file"), std::vector<std::string>{"sounds/bg.mp3"});
    // "bannerAllowed" before the popup; "isOnMain" after it, so the popup read the old value.
    std::vector<std::string> writes = fieldOf(trace(), "kv_set", "key");
    auto at = [&](const char* key, bool last) {
        auto it = last ? std::find(writes.rbegin(), writes.rend(), key).base() - 1
                       : std::find(writes.begin(), writes.end(), key);
        return it - writes.begin();
    };
    EXPECT_LT(at(keys::bannerAllowed, true), at(keys::isAdShowing, false));
    EXPECT_LT(at(keys::isAdShowing, true), at(keys::isOnMain, true));
    EXPECT_TRUE(store().getBool(keys::isOnMain));
    EXPECT_FALSE(store().getBool(keys::isAdShowing));
    EXPECT_TRUE(store().getBool(keys::bannerAllowed));
    EXPECT_EQ(fieldOf(trace(), "host_out", "name").back(), "hideAd");
}

TEST_F(MainMenuScene, EachBuildStartsTheLoopingMusicOnlyWhileMusicIsOn) {
    for (bool musicOn : {true, false}) {
        boot();
        engine().trace().startCapture();
        ASSERT_TRUE(app_->launchInto("Policy"));  // writes the start-up values
        store().setBool(keys::soundState, musicOn);
        for (int visit = 0; visit < 2; ++visit) {
            engine().stage().replace(MainMenu::createScene(engine()), 0);
            step(2);
        }
        EXPECT_EQ(fieldOf(trace(), "music", "file").size(), musicOn ? 2u : 0u) << musicOn;
        if (musicOn) {
            ASSERT_FALSE(audio().musicFile().empty());
            EXPECT_TRUE(audio().musicLooping());
        }
    }
}

TEST_F(MainMenuScene, EntranceStagesTheArtworkOnItsTimeLine) {
    show();
    struct Moment {
        double at;
        float art1x;
        float art2scale;
        bool eye;
    };
    // A at 0.2 s (0.7 s slide), B at 1.0 s (0.4 s growth), C at 1.4 s (0.9 s move), D at 2.2 s.
    const Moment moments[] = {
        {0.15, 2000, 0, false}, {0.95, 524, 0, false}, {1.45, 524, 1, false}, {2.15, 524, 1, false},
        {2.25, 524, 1, true},
    };
    for (const Moment& m : moments) {
        stepTo(m.at);
        EXPECT_FLOAT_EQ(menu_->artwork[0]->position().x, m.art1x) << m.at;
        EXPECT_FLOAT_EQ(menu_->artwork[1]->scaleX(), m.art2scale) << m.at;
        EXPECT_EQ(menu_->eye != nullptr, m.eye) << m.at;
    }
    stepTo(2.5);
    EXPECT_FLOAT_EQ(menu_->artwork[1]->position().x, 194);
    EXPECT_FLOAT_EQ(menu_->artwork[1]->position().y, 10);
    EXPECT_EQ(menu_->artwork[2]->opacity(), 255);
    EXPECT_EQ(menu_->artwork[1]->opacity(), 0);
    EXPECT_FLOAT_EQ(menu_->eye->position().x, 173);
    EXPECT_EQ(menu_->eye->localZ(), 10);
    EXPECT_EQ(fieldOf(trace(), "effect", "file").front(), "sounds/main-page/main-page.mp3");
    EXPECT_GT(menu_->playButton->runningActionCount(), 0u);
}

TEST_F(MainMenuScene, TitleLoopsEveryThreePointTwoSeconds) {
    show();
    // D at 2.2 s; reverse frames 3, 2, 1, 0 from 4.2 s, forward 1 to 4 from 5.4 s, next cycle at 7.4 s.
    const std::pair<double, const char*> frames[] = {
        {4.15, "3"}, {4.55, "2"}, {5.25, "0"}, {5.45, "1"}, {6.35, "4"}, {7.35, "4"}, {7.45, "3"}, {7.75, "2"},
    };
    for (auto [at, frame] : frames) {
        stepTo(at);
        EXPECT_EQ(menu_->title->imageName(), std::string("mainMenu/text/") + frame + ".png") << at;
    }
}

TEST_F(MainMenuScene, ATouchOffTheButtonsRestartsTheSparkleThereAndOnAButtonDoesNot) {
    show();
    closePrivacyPanel();
    stepTo(2.5);  // the popup's first moments are over
    tapAt({100, 600});
    EXPECT_TRUE(menu_->touchSparkle->isActive());
    EXPECT_FLOAT_EQ(menu_->touchSparkle->position().x, 100);
    EXPECT_FLOAT_EQ(menu_->touchSparkle->position().y, 600);
    menu_->touchSparkle->stopSystem();
    tapAt({529, 132});  // more fun
    EXPECT_FALSE(menu_->touchSparkle->isActive());
    EXPECT_FLOAT_EQ(menu_->touchSparkle->position().x, 100);
}

TEST_F(MainMenuScene, PlayDuringTheEntranceStopsItAndLeadsToTheHubAfterOneSecond) {
    show();
    closePrivacyPanel();  // done 0.6 s in, before step B
    ASSERT_LT(frames_ * kFrame, 1.0);
    const size_t sentBefore = fieldOf(trace(), "host_out", "name").size();
    tapAt({350, 342});
    const double pressed = frames_ * kFrame;
    EXPECT_FALSE(menu_->playButton->isEnabled());
    EXPECT_TRUE(menu_->playBurst->isActive());
    EXPECT_FALSE(store().getBool(keys::isOnMain));
    // The banner request and "showAd" come first; the hub's own build follows.
    std::vector<std::string> sent = fieldOf(trace(), "host_out", "name");
    ASSERT_GE(sent.size(), sentBefore + 2);
    EXPECT_EQ(sent[sentBefore], "loadAdMobBanner");
    EXPECT_EQ(sent[sentBefore + 1], "showAd");
    EXPECT_EQ(fieldOf(trace(), "effect", "file").back(), "sounds/selection.mp3");
    MainMenu* left = menu_;
    engine::Sprite* grower = left->artwork[1];
    // The hub is entered at once under a 1.0 s fade and shown when it ends.
    auto hubShown = [this] {
        return test_support::TraceLog(engine().trace().capturedOfKind("scene")).scene("GamePlaySceneSelection", "shown") !=
               nullptr;
    };
    stepTo(pressed + 0.9);
    EXPECT_FALSE(hubShown());
    EXPECT_FLOAT_EQ(grower->scaleX(), 0);  // step B never came
    EXPECT_EQ(left->eye, nullptr);
    stepTo(pressed + 1.0);
    EXPECT_TRUE(hubShown());
}

TEST_F(MainMenuScene, MoreFunOpensTheMakersPageAndTheMenuStays) {
    show();
    closePrivacyPanel();
    stepTo(1.1);  // during step B
    tapAt({529, 132});
    EXPECT_EQ(urls(), std::vector<std::string>{"market://search?q=pub:Brightfern+Studio"});
    const float scaleThen = menu_->artwork[1]->scaleX();
    stepTo(4.0);
    EXPECT_EQ(running()->className(), "MainMenu");
    EXPECT_EQ(menu_->eye, nullptr);  // the remaining steps stopped
    EXPECT_FLOAT_EQ(menu_->artwork[1]->scaleX(), scaleThen > 0 ? 1.0f : 0.0f);
    EXPECT_TRUE(menu_->menu->isEnabled());
    EXPECT_TRUE(store().getBool(keys::isOnMain));
    tapAt({350, 342});
    stepTo(frames_ * kFrame + 1.1);
    EXPECT_EQ(running()->className(), "GamePlaySceneSelection");
}

}  // namespace
}  // namespace game_testing
