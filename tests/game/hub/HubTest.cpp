// The activity hub: choosing an activity, where next and back lead, the interstitial that an
// early press cancels, and the scroller's pan and touches.

#include <cmath>
#include <string>

#include "engine/runtime/Stage.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Sprite.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/Keys.h"
#include "game/app/SparkleApplication.h"
#include "game/front/GamePlaySceneSelection.h"
#include "tests/game/bridge/HostTestSupport.h"

namespace game_testing {
namespace {

class Hub : public HostFixture {
  protected:
    void SetUp() override {
        HostFixture::SetUp();
        ASSERT_TRUE(app_->launchInto("Policy"));
        step();
    }
    // Shows the hub under a fade of `fade` seconds; t0 is when it starts to fade in.
    void open(double fade = 0) {
        t0 = engine().time();
        engine().stage().replace(GamePlaySceneSelection::createScene(engine()), fade);
        hub = dynamic_cast<GamePlaySceneSelection*>(engine().stage().runningScene()->children().front());
        ASSERT_NE(hub, nullptr);
    }
    void wait(double s) { step(static_cast<int>(s * 30 + 0.5)); }
    // Scrolls activity k into view (stopping the pan) and returns its place on the screen.
    engine::Vec2 bringIntoView(int k) {
        hub->scroller->setOffset(320 - hub->activityPositions[k - 1].x);
        return hub->activityButtons[k - 1]->toWorldSpace(
            {hub->activityButtons[k - 1]->contentSize().width / 2,
             hub->activityButtons[k - 1]->contentSize().height / 2});
    }
    void tapActivity(int k) {
        engine::Vec2 p = bringIntoView(k);
        tap(p.x, p.y);
    }
    void tapNext() { tap(383, 829); }
    // The running scene's class once the 0.5 s fade is over.
    std::string leadsTo() {
        wait(0.6);
        return running()->className();
    }
    double t0 = 0;
    GamePlaySceneSelection* hub = nullptr;
};

TEST_F(Hub, NextBeforeAnyChoiceOpensTheJewelryShop) {
    open();
    EXPECT_EQ(hub->selectedActivity, -1);
    tapNext();
    EXPECT_FALSE(hub->nextButton->isEnabled());
    EXPECT_EQ(leadsTo(), "GamePlaySceneJewleryShop");
}

TEST_F(Hub, EachActivityLeadsToItsScene) {
    const std::pair<int, std::string> cases[] = {
        {1, "GamePlaySceneJewleryShop"}, {2, "GamePlaySceneJewleryMaking"},
        {3, "GamePlayScene_4"},          {4, "GamePlayScene_5"},
        {5, "GamePlayScene_6"},          {6, "GamePlayScene_7"},
        {7, "GamePlaySceneDressUp"},
    };
    for (const auto& [k, cls] : cases) {
        SCOPED_TRACE(cls);
        open();
        tapActivity(k);
        EXPECT_EQ(hub->selectedActivity, k);
        tapNext();
        const std::string expected = cls;
        EXPECT_EQ(leadsTo(), expected);
    }
}

TEST_F(Hub, BackReturnsToTheMainMenu) {
    open();
    tap(263, 829);
    EXPECT_FALSE(hub->backButton->isEnabled());
    const std::string cls = "MainMenu";
    EXPECT_EQ(leadsTo(), cls);
}

TEST_F(Hub, ChoosingShrinksTheChoiceAndShakesNext) {
    open();
    tapActivity(2);
    wait(0.4);
    EXPECT_FLOAT_EQ(hub->activityButtons[1]->scaleX(), 0.7f);
    // Another choice: the earlier one is back to full size at once, even mid-shrink.
    tapActivity(5);
    EXPECT_EQ(hub->selectedActivity, 5);
    EXPECT_FLOAT_EQ(hub->activityButtons[1]->scaleX(), 1.0f);
    tapActivity(3);
    EXPECT_FLOAT_EQ(hub->activityButtons[4]->scaleX(), 1.0f);
    for (int i = 0; i < 7; ++i) {
        if (i != 2) {
            EXPECT_FLOAT_EQ(hub->activityButtons[i]->scaleX(), 1.0f) << i + 1;
        }
    }
}

TEST_F(Hub, TheSameActivityTwiceStaysChosenAndRestartsTheShake) {
    open();
    tapActivity(4);
    wait(0.45);  // into the shake's way back
    const float midShake = hub->nextButton->position().x;
    EXPECT_GT(midShake, 383.5f);
    EXPECT_LT(midShake, 392.5f);
    tapActivity(4);
    EXPECT_EQ(hub->selectedActivity, 4);
    // Restarted from its home: 0.3 s after the release (its frame included) it is at the far
    // end of the first move.
    step(8);
    EXPECT_FLOAT_EQ(hub->nextButton->position().x, 393);
    wait(0.3);
    EXPECT_FLOAT_EQ(hub->nextButton->position().x, 383);
    wait(0.3);
    EXPECT_FLOAT_EQ(hub->activityButtons[3]->scaleX(), 0.7f);
}

TEST_F(Hub, APressInTheFirstFourSecondsCancelsTheInterstitial) {
    struct Case {
        const char* label;
        double pressAt;  // < 0: no press
        size_t requests;
    };
    const Case cases[] = {
        {"no press", -1, 1},
        {"press early", 1.0, 0},
        {"press just before 4 s", 3.8, 0},
        {"press after 4 s", 5.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        boot();
        wire();
        ASSERT_TRUE(app_->launchInto("Policy"));
        step();
        engine().trace().stopCapture();
        engine().trace().startCapture();
        open(1.0);  // the main menu's fade
        if (c.pressAt >= 0) {
            runUntil(t0 + c.pressAt);
            tapActivity(6);
            ASSERT_EQ(hub->selectedActivity, 6);
        }
        runUntil(t0 + 9.0);
        auto sent = sentAt(trace(), "requestAdMobInterstitial", t0);
        ASSERT_EQ(sent.size(), c.requests);
        if (c.requests == 1) {
            EXPECT_NEAR(sent[0], t0 + 4.0, 1e-5);
        }
    }
}

TEST_F(Hub, APressWhileTheAdCoverIsDueNeverStrandsItOrTheNextButton) {
    // A button press stops the layer's actions; the cover's own timed steps must go on, so
    // whatever the moment the cover goes, the interstitial keeps its time and next works.
    const double pressTimes[] = {3.9, 4.0, 4.1, 4.3, 5.0, 5.9, 6.1, 6.5};
    for (int useCase : {1, 2, 3}) {
        for (double pressAt : pressTimes) {
            SCOPED_TRACE("use case " + std::to_string(useCase) + ", press at " + std::to_string(pressAt));
            boot();
            wire();
            ASSERT_TRUE(app_->launchInto("Policy"));
            step();
            store().setInt(keys::useCase, useCase);
            engine().trace().stopCapture();
            engine().trace().startCapture();
            open(1.0);
            runUntil(t0 + pressAt);
            tapActivity(6);  // the press takes effect on the release, a frame later
            ASSERT_EQ(hub->selectedActivity, 6);
            const bool cancelled = pressAt + kFrame < 4.0;
            runUntil(t0 + 12.0);

            EXPECT_EQ(hub->adOverlay(), nullptr);
            for (engine::Node* child : hub->children()) {
                auto* sprite = dynamic_cast<engine::Sprite*>(child);
                EXPECT_FALSE(sprite && sprite->imageName() == "Adloading/bg.png") << "the cover is still up";
            }
            EXPECT_TRUE(hub->navigationMenu->isEnabled());
            EXPECT_FALSE(store().getBool(keys::isOnLoading));
            EXPECT_EQ(sentAt(trace(), "requestAdMobInterstitial", t0).size(), cancelled ? 0u : 1u);
            auto shown = sentAt(trace(), "loadAdMobInterstitial", t0);
            EXPECT_EQ(shown.size(), cancelled ? 0u : 1u);
            if (!cancelled && shown.size() == 1) {
                // Defaults "load" 5 and "show" 1: at 4.0 + 0.2 s or 4.0 + 2 s.
                EXPECT_NEAR(shown[0], t0 + (useCase == 3 ? 4.2 : 6.0), 1e-5);
            }

            tapNext();
            EXPECT_EQ(leadsTo(), "GamePlayScene_7");
        }
    }
}

TEST_F(Hub, PreviewPansFromTheRightEndToTheLeftEnd) {
    open(1.0);
    engine::ScrollView* s = hub->scroller;
    EXPECT_FLOAT_EQ(s->containerSize().width, 1280);
    EXPECT_FLOAT_EQ(s->viewSize().width, 640);
    EXPECT_FLOAT_EQ(s->minOffset(), -640);
    wait(0.2);
    EXPECT_FLOAT_EQ(s->offset(), s->minOffset()) << "opens on the right half";
    runUntil(t0 + 1.0);  // the fade is over; the pan begins
    step();
    EXPECT_LT(s->offset(), 0);
    runUntil(t0 + 1.0 + 2.0);
    EXPECT_TRUE(s->isScrolling());
    runUntil(t0 + 1.0 + 4.0 + 2 * kFrame);
    EXPECT_FLOAT_EQ(s->offset(), 0) << "ends on the left half";
    EXPECT_FALSE(s->isScrolling());
}

TEST_F(Hub, TouchesOnButtonsDoNotScroll) {
    open();
    engine::Vec2 p = bringIntoView(3);
    const float before = hub->scroller->offset();
    tap(p.x, p.y);
    EXPECT_EQ(hub->selectedActivity, 3);
    EXPECT_FLOAT_EQ(hub->scroller->offset(), before) << "a tap";

    auto drag = [this](engine::Vec2 from) {
        engine().queueTouch(engine::TouchPhase::Began, from);
        step();
        for (int i = 1; i <= 5; ++i) {
            engine().queueTouch(engine::TouchPhase::Moved, {from.x - 40 * i, from.y});
            step();
        }
        engine().queueTouch(engine::TouchPhase::Ended, {from.x - 200, from.y});
        step();
    };
    drag(p);
    EXPECT_FLOAT_EQ(hub->scroller->offset(), before) << "a drag from a button";
    // The same drag from the bare picture does move it.
    drag({600, 400});
    EXPECT_LT(hub->scroller->offset(), before - 50);
}

}  // namespace
}  // namespace game_testing
