// The main menu's start-up popup: the privacy panel without network, the start promotion and
// the new-apps strip from the local server, the exit panel on the back key (plain and with
// promotion), the touch block of its first moments, and the cases in which a panel would
// leave the popup stuck or let a tap act twice.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/render/TextureCache.h"
#include "engine/scene/Menu.h"
#include "engine/scene/RenderServices.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Timeline.h"
#include "game/ads/mainAd.h"
#include "game/front/MainMenu.h"
#include "tests/game/promotion/PromotionFixture.h"

namespace promotion_testing {
namespace {

const std::string kStore = "market://details?id=";
// The fixture's strip apps, in tile order, and its promoted app.
const std::vector<std::string> kStripApps = {"net.rezuduvevovezore.CandyBakery", "net.rezuduvevovezore.PetSalon",
                                             "net.rezuduvevovezore.IceCreamTruck",
                                             "net.rezuduvevovezore.PrincessCastle"};

class MainAdTest : public PromotionFixture {
protected:
    void TearDown() override {
        kept_ = nullptr;
        PromotionFixture::TearDown();
    }
    // What the splash does: the promotion fetched, every image downloaded.
    void fetchPromotion() {
        promotionObject().callForLinks();
        ASSERT_TRUE(pumpUntil([this] {
            return store().getBool(keys::downloadAdImageComplete) && store().getBool(keys::downloadThumbImageComplete) &&
                   store().getBool(keys::downloadExitImageComplete);
        }));
        ASSERT_TRUE(settle());
    }
    mainAd* showMainMenu() {
        engine::Stage& stage = engine().stage();
        engine::Scene* scene = MainMenu::createScene(engine());
        if (stage.runningScene())
            stage.replace(scene, 0);
        else
            stage.runFirst(scene);
        step();
        menu_ = dynamic_cast<MainMenu*>(stage.runningScene()->children().front());
        EXPECT_NE(menu_, nullptr);
        popup_ = menu_ ? menu_->popup : nullptr;
        EXPECT_NE(popup_, nullptr);
        // Held, so that a tap that wrongly leaves the scene fails the checks instead of the run.
        kept_ = menu_;
        return popup_;
    }
    // The popup with every promotion ready, after its two rule answers and the 2 s block.
    void showPromotedMainMenu() {
        serve();
        boot();
        fetchPromotion();
        showMainMenu();
        ASSERT_TRUE(pumpUntil([this] { return popup_->listeningToKeys() && popup_->firstSwitch(); }));
        ASSERT_TRUE(pumpUntil([this] { return !popup_->touchBlocked(); }));
        step(20);  // the start promotion has slid in
    }
    void back() {
        engine().queueKey(engine::KeyCode::Back, true);
        engine().queueKey(engine::KeyCode::Back, false);
        step();
    }
    static engine::Vec2 centreOf(engine::Node* node) {
        engine::Rect box = node->boundingBox();
        return node->parent()->toWorldSpace({box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2});
    }
    static engine::Rect worldBox(engine::Node* node) {
        engine::Rect box = node->boundingBox();
        engine::Vec2 a = node->parent()->toWorldSpace(box.origin);
        engine::Vec2 b = node->parent()->toWorldSpace({box.origin.x + box.size.width, box.origin.y + box.size.height});
        return {a.x, a.y, b.x - a.x, b.y - a.y};
    }
    engine::Node* node(const char* name) { return popup_->popupNode(name); }
    engine::Node* exitButton(const char* name) { return popup_->exitPanel().text()->findByName(name); }
    const std::string& sceneName() { return engine().stage().runningScene()->className(); }

    MainMenu* menu_ = nullptr;
    mainAd* popup_ = nullptr;
    engine::RefPtr<MainMenu> kept_;
};

using Urls = std::vector<std::string>;

TEST_F(MainAdTest, WithoutNetworkThePrivacyPanelComesThenThePlainExitPanel) {
    boot(false);
    showMainMenu();
    const float restY = node("modal")->position().y;
    EXPECT_LT(restY, 0.0f) << "out of sight at rest";
    EXPECT_TRUE(popup_->policyShowing());
    EXPECT_FALSE(node("privacyBtn")->isVisible());
    EXPECT_FALSE(menu_->menu->isEnabled()) << "the panel lies over the buttons";
    EXPECT_TRUE(popup_->listeningToKeys()) << "the plain exit panel is built at once";
    EXPECT_FALSE(popup_->exitPanel().promotion());
    step(2);
    EXPECT_FLOAT_EQ(node("modal")->position().y, restY) << "it waits 0.1 s";
    step(30);
    EXPECT_FLOAT_EQ(node("modal")->position().y, 480.0f) << "slid in";

    // The first back key takes the privacy panel out; the switches keep the button hidden.
    back();
    EXPECT_FALSE(popup_->policyShowing());
    EXPECT_TRUE(popup_->policyClosedOnce());
    EXPECT_FALSE(node("privacyBtn")->isVisible());
    EXPECT_FALSE(gateOpen());
    step(15);
    EXPECT_TRUE(gateOpen());
    EXPECT_TRUE(menu_->menu->isEnabled());
    EXPECT_FALSE(store().getBool(keys::isAdShowing));
    step(20);
    EXPECT_FLOAT_EQ(node("modal")->position().y, restY) << "slid out";

    // The next one opens the plain exit panel; the privacy panel does not sweep past again.
    back();
    EXPECT_TRUE(popup_->exitShown());
    EXPECT_FALSE(menu_->menu->isEnabled());
    step(3);
    EXPECT_FLOAT_EQ(node("modal")->position().y, restY);
    step(12);
    EXPECT_FLOAT_EQ(popup_->exitPanel().text()->position().y, 480.0f);
    tap(centreOf(exitButton("no")));
    EXPECT_FALSE(popup_->exitShown());
    step(15);
    EXPECT_TRUE(gateOpen());
    EXPECT_TRUE(menu_->menu->isEnabled());
    step(15);
    back();
    step(15);
    tap(centreOf(exitButton("yes")));
    EXPECT_TRUE(engine().exitRequested());
    EXPECT_EQ(engine().exitCode(), 0);
    EXPECT_TRUE(openedUrls().empty());
}

TEST_F(MainAdTest, TheExitPanelAnswersOnlyInTheCoordinatesOfItsText) {
    boot(false);
    showMainMenu();
    back();  // the privacy panel out
    step(30);
    back();
    step(15);
    const engine::Vec2 yesWhenIn = centreOf(exitButton("yes"));
    back();  // closed
    step(30);
    tap(yesWhenIn);
    EXPECT_FALSE(engine().exitRequested()) << "the panel's buttons went with it";
}

TEST_F(MainAdTest, TheStartPromotionSlidesInAndItsStripCyclesEveryPointSevenSeconds) {
    showPromotedMainMenu();
    // First switch on, second off: the privacy button shows and the promotion slides in.
    EXPECT_TRUE(node("privacyBtn")->isVisible());
    EXPECT_EQ(node("ad")->opacity(), 255);
    EXPECT_FLOAT_EQ(node("ad")->position().y, 480.0f);
    EXPECT_FALSE(menu_->menu->isEnabled()) << "the picture lies over the buttons";
    EXPECT_TRUE(popup_->exitPanel().promotion());
    // The strip's tile changes every 21 frames (0.7 s), 0 to 3 and round again.
    ASSERT_TRUE(node("newImg")->isVisible());
    int index = popup_->stripIndex();
    int frames = 0;
    while (popup_->stripIndex() == index && frames < 30) {
        step();
        ++frames;
    }
    for (int change = 0; change < 5; ++change) {
        index = popup_->stripIndex();
        step(20);
        EXPECT_EQ(popup_->stripIndex(), index);
        step();
        EXPECT_EQ(popup_->stripIndex(), (index + 1) % 4);
    }
    // The back key sends the promotion out; the buttons answer again 0.5 s later.
    back();
    step(13);
    EXPECT_FALSE(menu_->menu->isEnabled());
    step(2);
    EXPECT_TRUE(menu_->menu->isEnabled());
    EXPECT_LE(node("ad")->opacity(), 250);
    // A tap on the strip opens the store page of the tile it shows.
    step(5);
    const int shown = popup_->stripIndex();
    tap(centreOf(node("newImg")));
    EXPECT_EQ(openedUrls(), Urls{kStore + kStripApps[static_cast<size_t>(shown)]});
    EXPECT_EQ(sceneName(), "MainMenu");
}

TEST_F(MainAdTest, TheStartPromotionTakesTapsOnlyAboveOpacity250) {
    struct Case {
        int opacity;
        bool opens;
    } cases[] = {{250, false}, {251, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        showPromotedMainMenu();
        openedUrls();
        node("ad")->setOpacity(static_cast<uint8_t>(c.opacity));
        const engine::Vec2 picture = centreOf(node("ad"));
        tap(picture);
        step(20);
        EXPECT_EQ(openedUrls(), c.opens ? Urls{kStore + "net.rezuduvevovezore.CandyBakery"} : Urls{});
        EXPECT_EQ(sceneName(), "MainMenu") << "play lies under the picture and stays unpressed";
        step(40);
        EXPECT_EQ(sceneName(), "MainMenu");
    }
}

TEST_F(MainAdTest, ThePromotedExitPanelShowsTwoAppsAndATapActsOnce) {
    showPromotedMainMenu();
    back();  // the promotion out
    step(20);
    back();  // the exit panel in
    ASSERT_TRUE(popup_->exitShown());
    step(15);
    auto* left = dynamic_cast<engine::Sprite*>(exitButton("exitAd_0"));
    ASSERT_NE(left, nullptr);
    EXPECT_FALSE(left->empty());
    const std::string leftApp = popup_->exitPanel().appName(0);
    EXPECT_EQ(leftApp, popup_->exitPanel().names()[static_cast<size_t>(popup_->exitPanel().pair() * 2)]);

    // Rate us lies over play: one tap opens the store page and leaves the menu where it is.
    engine::Rect rate = worldBox(exitButton("rateus"));
    engine::Rect play = worldBox(menu_->playButton);
    ASSERT_TRUE(rate.intersects(play)) << "the case this guards needs the overlap";
    tap(centreOf(exitButton("rateus")));
    EXPECT_EQ(openedUrls(), Urls{kStore + "net.rezuduvevovezore.SparkleAtelier"});
    step(45);
    EXPECT_EQ(sceneName(), "MainMenu");
    EXPECT_TRUE(menu_->menu->isEnabled());

    // An app tile: its store page opens with the close, and the pair matches the tiles.
    back();
    step(15);
    const std::string app = popup_->exitPanel().appName(0);
    tap(centreOf(exitButton("exitAd_0")));
    EXPECT_EQ(openedUrls(), Urls{kStore + app});
    EXPECT_FALSE(popup_->exitShown());
}

TEST_F(MainAdTest, TheBackKeyAndTouchesWaitWhileThePanelIsFetched) {
    promo::Fault held = holdAnswers();
    serve();
    boot();
    fetchPromotion();
    server_.setFault(promotion::kExitRulesPath, held);
    showMainMenu();
    EXPECT_FALSE(popup_->listeningToKeys());
    back();
    EXPECT_FALSE(popup_->exitShown()) << "no listener before the panel is built";
    // The privacy button shows from the start; a tap on it in the first moments is ignored.
    tap(centreOf(node("privacyBtn")));
    EXPECT_FALSE(popup_->policyShowing());
    step(57);  // 2.0 s of frames since the build
    EXPECT_FALSE(popup_->touchBlocked());
    EXPECT_FALSE(popup_->listeningToKeys()) << "the panel's answer is still held";
    server_.releaseHeld();
    ASSERT_TRUE(pumpUntil([this] { return popup_->listeningToKeys(); }));
    back();  // the promotion, if it came in, goes first
    step(20);
    if (!popup_->exitShown()) back();
    EXPECT_TRUE(popup_->exitShown());
}

TEST_F(MainAdTest, ABackKeyWhileThePrivacyPanelIsInTakesItOutAndThePopupAnswersAgain) {
    struct Case {
        const char* how;
        bool startRulesFail;
    } cases[] = {{"the popup's start rules request failed", true}, {"the privacy button was tapped", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        serve();
        boot();
        fetchPromotion();
        if (c.startRulesFail) {
            promo::Fault broken;
            broken.status = 500;
            server_.setFault(promotion::kStartRulesPath, broken);
        }
        showMainMenu();
        ASSERT_TRUE(pumpUntil([this] { return popup_->listeningToKeys() && !popup_->touchBlocked(); }));
        ASSERT_TRUE(settle());
        step(20);
        if (!c.startRulesFail) {
            tap(centreOf(node("ad/cross")));  // the promotion out first
            step(20);
            tap(centreOf(node("privacyBtn")));
            step(20);
        }
        ASSERT_TRUE(popup_->policyShowing());
        step(20);
        ASSERT_FLOAT_EQ(node("modal")->position().y, 480.0f);
        back();
        EXPECT_FALSE(popup_->exitShown());
        EXPECT_FALSE(popup_->policyShowing());
        step(16);
        EXPECT_TRUE(gateOpen()) << "the gate reopens";
        EXPECT_TRUE(menu_->menu->isEnabled());
        step(20);
        EXPECT_LT(node("modal")->position().y, 0.0f) << "slid out";
        // The popup answers again: the next back key opens the exit panel.
        back();
        EXPECT_TRUE(popup_->exitShown());
    }
}

// A close's delayed reopen comes 0.5 s later; a panel that came in meanwhile (or that was in
// all along) still lies over the main menu's buttons, so they must stay asleep under it.
TEST_F(MainAdTest, AReopenDueWhileAPanelIsInLeavesTheMenuAsleepUnderIt) {
    struct Case {
        const char* what;
        bool online;
    } cases[] = {
        {"the exit panel opened as the privacy panel goes", false},
        {"the strip tapped while the picture is in", true},
        {"the exit panel opened as the picture goes", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        if (c.online) {
            showPromotedMainMenu();
            ASSERT_EQ(node("ad")->opacity(), 255);
        } else {
            boot(false);
            showMainMenu();
            step(35);  // the privacy panel is in
        }
        openedUrls();
        if (what == "the strip tapped while the picture is in") {
            tap(centreOf(node("newImg")));
            ASSERT_EQ(openedUrls().size(), 1u);
        } else {
            back();  // the picture or the privacy panel goes
            for (int i = 0; i < 5 && !popup_->exitShown(); ++i) back();
            ASSERT_TRUE(popup_->exitShown());
        }
        step(20);  // past every close's 0.5 s
        EXPECT_FALSE(menu_->menu->isEnabled());
        if (popup_->exitShown() || what.find("exit panel") != std::string::npos) {
            EXPECT_TRUE(popup_->exitShown()) << "the panel is still in";
            EXPECT_FALSE(gateOpen()) << "only the exit panel answers";
        }
        if (c.online) {
            // A tap on what lies over play acts once: the store page, and the menu stays.
            engine::Node* over = popup_->exitShown() ? exitButton("rateus") : node("ad");
            const engine::Rect a = worldBox(over), b = worldBox(menu_->playButton);
            ASSERT_TRUE(a.intersects(b));
            const float x0 = std::max(a.origin.x, b.origin.x);
            const float x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
            const float y0 = std::max(a.origin.y, b.origin.y);
            const float y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
            tap({(x0 + x1) / 2, (y0 + y1) / 2});  // on both
            step(45);
            EXPECT_EQ(openedUrls().size(), 1u);
            EXPECT_EQ(sceneName(), "MainMenu");
        }
    }
}

TEST_F(MainAdTest, ThePrivacyLinkOpensOnlyThePageOfTheHostSetting) {
    struct Case {
        const char* host;
        Urls opened;
    } cases[] = {
        {"", {}},
        {"https://privacy.example.org", {"https://privacy.example.org/privacy/"}},
        {"http://127.0.0.1:8080/", {"http://127.0.0.1:8080/privacy/"}},
        {"file:///etc/passwd", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        engine::LogCapture log;
        boot(false);
        if (*c.host) engine().settings().setFromCommandLine(std::string(engine::kPrivacyHostSetting), c.host);
        showMainMenu();
        step(30);  // the privacy panel is in
        ASSERT_TRUE(node("link")->isVisible());
        tap(centreOf(node("link")));
        EXPECT_EQ(openedUrls(), c.opened);
        EXPECT_FALSE(node("link")->isVisible());
        EXPECT_FALSE(popup_->policyShowing());
        if (c.opened.empty()) {
            EXPECT_TRUE(log.contains("opens nothing"));
        }
        step(7);
        EXPECT_TRUE(gateOpen()) << "0.2 s after the link";
    }
}

TEST_F(MainAdTest, ThePromotionsWayOutEndsAtAnOpacityThatTakesNoTaps) {
    boot(false);
    engine::LoadedTimeline popup = engine::loadTimeline(engine(), "mainAdPort.csb");
    ASSERT_TRUE(popup);
    engine::Scene* scene = engine::Scene::create(engine());
    scene->addChild(popup.root);
    engine().stage().runFirst(scene);
    popup.root->runAction(popup.timeline);
    for (const char* name : {"adIncoming", "adOutGoing", "policyInComing", "policyOutGoing"})
        EXPECT_TRUE(popup.timeline->hasAnimation(name)) << name;
    engine::Node* ad = popup.root->findByName("ad");
    ASSERT_NE(ad, nullptr);
    popup.timeline->play("adIncoming");
    step(60);
    EXPECT_EQ(ad->opacity(), 255);
    popup.timeline->play("adOutGoing");
    step(60);
    EXPECT_LE(ad->opacity(), 250) << "else the back key could never reach the exit panel";
}

TEST_F(MainAdTest, AStartPictureLargerThanTheArtLeavesTheMenuAsAFailedDownloadDoes) {
    // What the main menu shows 3 s after it is built, given how the start picture fared.
    struct Look {
        uint8_t adOpacity;
        float adY;
        bool policyShowing, menuEnabled, exitPromotion, decoded;
        bool operator==(const Look&) const = default;
    };
    auto lookWith = [this](std::map<std::string, promo::Fault> faults, const fs::path& images) {
        kept_ = nullptr;
        serve(serverFixture(), std::move(faults), images);
        boot();
        promotionObject().callForLinks();
        EXPECT_TRUE(pumpUntil([this] { return promotionObject().reportCount() == 3; }));
        EXPECT_TRUE(settle());
        showMainMenu();
        EXPECT_TRUE(settle());  // the popup's own rule requests answered
        step(90);
        const std::string picture = store().getString(keys::adImagePath);
        return Look{node("ad")->opacity(), node("ad")->position().y, popup_->policyShowing(),
                    menu_->menu->isEnabled(), popup_->exitPanel().promotion(),
                    static_cast<bool>(engine::RenderServices::of(engine()).textures().find(picture))};
    };
    promo::Fault notFound;
    notFound.status = 404;
    const Look failed = lookWith({{"/images/start_promo.png", notFound}}, serverFixture() / "images");
    // Within the engine's general limit of 4096 a side, so only the promotion's own limit stops it.
    const Look tooLarge = lookWith({}, pictures({{"start_promo.png", {2048, 1536}}}));
    EXPECT_EQ(tooLarge.adOpacity, failed.adOpacity);
    EXPECT_EQ(tooLarge.adY, failed.adY);
    EXPECT_EQ(tooLarge.policyShowing, failed.policyShowing);
    EXPECT_EQ(tooLarge.menuEnabled, failed.menuEnabled);
    EXPECT_EQ(tooLarge.exitPromotion, failed.exitPromotion);
    EXPECT_FALSE(tooLarge.decoded) << "the picture was never decoded";
    EXPECT_FALSE(failed.decoded);
    // And neither is the menu with its promotion: the picture did not slide in.
    kept_ = nullptr;
    showPromotedMainMenu();
    EXPECT_NE(node("ad")->position().y, failed.adY);
}

}  // namespace
}  // namespace promotion_testing
