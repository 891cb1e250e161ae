// The exit dialog: the back key, the plain and the promotion panel, their buttons in the
// coordinates of "text", the pair of promoted apps drawn at each opening, the banner
// messages, the touch block, and the dialog's life with its scene.

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItemImage.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Timeline.h"
#include "game/ads/exitMenu.h"
#include "game/demos/SkeletonDemo.h"
#include "tests/game/promotion/PromotionFixture.h"

namespace promotion_testing {
namespace {

// Builds the exit dialog on a bare scene and drives it with back keys and taps, with a test server
// answering the promotion requests where a test needs one. Without a promotion the panel is built
// at once; otherwise the dialog waits for the exit rules and falls back to the plain panel if the
// request fails. A typical test boots, shows a scene, waits until the dialog listens to keys and
// then opens the panel. Results are read from the dialog's state and from the trace of messages to
// the host, which hostMessages() hands out in portions.
const std::string kStore = "market://details?id=";

// A scene layer that counts the touches that reach it.
class HostLayer : public engine::Layer {
public:
    using engine::Layer::Layer;
    bool onTouchBegan(const engine::Touch&) override {
        // The layer counts the touch but leaves it unclaimed, so it does not compete with the menu
        // or the dialog.
        ++touches;
        return false;
    }
    int touches = 0;
};

class ExitMenuTest : public PromotionFixture {
protected:
    // Runs a new scene whose layer adds the exit dialog the way every scene does.
    exitMenu* showScene() {
        engine::Scene* scene = engine::Scene::create(engine());
        scene->setClassName("ExitHost");
        host_ = engine::createNodeIn<HostLayer>(engine());
        scene->addChild(host_);
        host_->listenToTouches(true);
        menu_ = engine::Menu::create(
            engine(), {engine::menuItemWithImages(engine(), "back_btn.png", "back_btn.png", nullptr)});
        host_->addChild(menu_, 1);
        // The dialog is given the menu and the layer at creation because opening its panel
        // disables the one and resets the scale of the other.
        engine::Layer* made = exitMenu::create(menu_, host_);
        dialog_ = dynamic_cast<exitMenu*>(made);
        EXPECT_NE(dialog_, nullptr);
        if (made) host_->addChild(made, 100);
        engine::Stage& stage = engine().stage();
        // Called again within a test, this replaces the running scene together with the dialog
        // before it; host_, menu_ and dialog_ then point to the new ones.
        if (stage.runningScene())
            stage.replace(scene, 0);
        else
            stage.runFirst(scene);
        return dialog_;
    }

    // The exit image downloaded in this run, then a scene whose dialog builds the promotion panel.
    exitMenu* showPromotionScene() {
        showScene();  // its dialog restarts the promotion fetch
        // The finished download is recorded in the store, so the second dialog finds it ready.
        // Listening to keys is the sign that a panel is built, whichever form it has, hence the
        // separate check for the promotion.
        EXPECT_TRUE(pumpUntil([this] { return store().getBool(keys::downloadExitImageComplete); }));
        showScene();
        EXPECT_TRUE(pumpUntil([this] { return dialog_->listeningToKeys(); }));
        EXPECT_TRUE(dialog_->promotionPanel());
        return dialog_;
    }

    void back() {
        // Press and release get a frame of their own, so one call costs two frames on top of those
        // a test steps itself.
        engine().queueKey(engine::KeyCode::Back, true);
        step();
        engine().queueKey(engine::KeyCode::Back, false);
        step();
    }
    // Opens the panel and lets it slide in.
    void openPanel() {
        back();
        ASSERT_TRUE(dialog_->panelShown());
        // Twelve frames are enough for the slide; tapping earlier could miss, as the buttons move
        // with the panel.
        step(12);
    }
    // The centre of a panel button, in design points.
    engine::Vec2 centreOf(const char* name) {
        engine::Node* button = dialog_->panelText()->findByName(name);
        EXPECT_NE(button, nullptr) << name;
        if (!button) return {};
        // The bounding box is in the coordinates of the button's parent, so it is the parent that
        // converts the centre to the design area.
        engine::Rect box = button->boundingBox();
        return button->parent()->toWorldSpace(
            {box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2});
    }
    engine::Sprite* tile(int column) {
        return dynamic_cast<engine::Sprite*>(dialog_->panelText()->findByName(column ? "exitAd_1" : "exitAd_0"));
    }
    // The host messages (names) sent since the last call.
    std::vector<std::string> hostMessages() {
        std::vector<std::string> all = eventField("host_out", "name");
        // Takes the tail past the messages already handed out. After a restart of the capture the
        // list is short again, so seenMessages_ must go back to 0 or this start would lie beyond
        // the end.
        std::vector<std::string> fresh(all.begin() + static_cast<long>(seenMessages_), all.end());
        seenMessages_ = all.size();
        return fresh;
    }

    HostLayer* host_ = nullptr;
    engine::Menu* menu_ = nullptr;
    exitMenu* dialog_ = nullptr;
    size_t seenMessages_ = 0;
};

using Messages = std::vector<std::string>;

TEST_F(ExitMenuTest, ThePlainPanelOpensAndClosesWithTheBackKey) {
    boot(false);
    showScene();
    EXPECT_TRUE(dialog_->listeningToKeys()) << "the plain panel is built at once";
    EXPECT_FALSE(dialog_->touchBlocked());
    EXPECT_FALSE(dialog_->promotionPanel());
    EXPECT_EQ(dialog_->panelText()->findByName("rateus"), nullptr);
    EXPECT_EQ(hostMessages(), Messages{"showAd"});
    const float restY = dialog_->panelText()->position().y;
    EXPECT_GT(restY, 960.0f) << "out of sight at rest";

    // A reduced height shows whether opening brings the layer back to full size; at 1.0 the check
    // would prove nothing.
    host_->setScaleY(0.9f);
    back();
    EXPECT_TRUE(dialog_->panelShown());
    EXPECT_EQ(hostMessages(), Messages{"hideAd"});
    EXPECT_FLOAT_EQ(host_->scaleY(), 1.0f);
    EXPECT_FALSE(gateOpen());
    EXPECT_FALSE(menu_->isEnabled());
    step(12);
    EXPECT_FLOAT_EQ(dialog_->panelText()->position().y, 480.0f) << "slid in";

    back();
    EXPECT_FALSE(dialog_->panelShown());
    EXPECT_EQ(hostMessages(), Messages{"showAd"});
    EXPECT_TRUE(menu_->isEnabled()) << "at once";
    // The gate reopens half a second after the close, not before.
    step(12);
    // At 30 frames a second the half second is 15 frames: these 12 and the tail of back() fall
    // short, three more pass it.
    EXPECT_FALSE(gateOpen());
    step(3);
    EXPECT_TRUE(gateOpen());
    step(12);
    EXPECT_FLOAT_EQ(dialog_->panelText()->position().y, restY) << "slid out";
    // Other keys do nothing.
    engine().queueKey(engine::KeyCode::Other, false);
    step();
    EXPECT_FALSE(dialog_->panelShown());
}

TEST_F(ExitMenuTest, NoClosesAndYesEndsTheProcessWithStatusZero) {
    boot(false);
    showScene();
    openPanel();
    const engine::Vec2 yesWhenOpen = centreOf("yes");
    tap(centreOf("no"));
    EXPECT_FALSE(dialog_->panelShown());
    EXPECT_EQ(host_->touches, 1) << "the dialog never claims a touch";
    // Lets the panel slide out and the gate reopen, so that a tap without effect below is due to
    // the position.
    step(20);
    // The buttons move with the panel: where "yes" was, nothing answers now.
    tap(yesWhenOpen);
    EXPECT_FALSE(engine().exitRequested());
    openPanel();
    tap(centreOf("yes"));
    // The engine records the request to leave and the test goes on, so the status can be read
    // here.
    EXPECT_TRUE(engine().exitRequested());
    EXPECT_EQ(engine().exitCode(), 0);
    EXPECT_EQ(countEvents("exit"), 1u);
}

TEST_F(ExitMenuTest, TheBannerStaysHiddenOnTheMainMenuAndUnderTheAdOverlay) {
    struct Case {
        // The banner is shown and then hidden again when the main-menu flag or the loading flag is
        // set. The fourth row builds without loading and closes with it, so its two lists differ.
        bool onMain, loadingAtBuild, loadingAtClose;
        Messages atBuild, atClose;
    } cases[] = {
        {false, false, false, {"showAd"}, {"showAd"}},
        {false, true, true, {"showAd", "hideAd"}, {"showAd", "hideAd"}},
        {true, false, false, {"showAd", "hideAd"}, {"showAd", "hideAd"}},
        // The loading copy is read again when the panel closes.
        {false, false, true, {"showAd"}, {"showAd", "hideAd"}},
        {false, true, false, {"showAd", "hideAd"}, {"showAd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.onMain << c.loadingAtBuild << c.loadingAtClose);
        boot(false);
        seenMessages_ = 0;
        engine().trace().stopCapture();
        engine().trace().startCapture();
        store().setBool(keys::isOnMain, c.onMain);
        store().setBool(keys::isOnLoading, c.loadingAtBuild);
        showScene();
        EXPECT_EQ(hostMessages(), c.atBuild);
        back();
        EXPECT_EQ(hostMessages(), Messages{"hideAd"});
        store().setBool(keys::isOnLoading, c.loadingAtClose);
        // 0.9 serves as a marker: a close that ends in hideAd sets full height, while a lone
        // showAd leaves the scale as it is, so 0.9 survives.
        host_->setScaleY(0.9f);
        back();
        EXPECT_EQ(hostMessages(), c.atClose);
        EXPECT_FLOAT_EQ(host_->scaleY(), c.atClose.size() == 2 ? 1.0f : 0.9f);
    }
}

TEST_F(ExitMenuTest, ClosingReappliesTheBannerState) {
    struct Case {
        const char* what;
        bool heightKnown, bannersAllowed;
        Messages atClose;
        float scale;
    } cases[] = {
        // A banner of 48 pixels on a screen of 960: the layer keeps 95 % of its height.
        {"height known", true, false, {"showAd", "showAd"}, 0.95f},
        {"banners allowed", false, true, {"showAd", "loadAdMobBanner"}, 1.0f},
        {"neither", false, false, {"showAd"}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boot(false);
        seenMessages_ = 0;
        engine().trace().stopCapture();
        engine().trace().startCapture();
        // The values go in before the scene is shown, because building the dialog already applies
        // them.
        store().setBool(keys::scaleY, c.heightKnown);
        store().setInt(keys::adData, c.heightKnown ? 48 : 0);
        store().setBool(keys::bannerAllowed, c.bannersAllowed);
        showScene();
        EXPECT_EQ(hostMessages(), c.atClose) << "building applies it too";
        EXPECT_FLOAT_EQ(host_->scaleY(), c.scale);
        back();
        EXPECT_FLOAT_EQ(host_->scaleY(), 1.0f) << "full height while the panel is open";
        // Takes out the opening's messages, so the comparison after the close sees the closing
        // ones alone.
        hostMessages();
        back();
        EXPECT_EQ(hostMessages(), c.atClose);
        EXPECT_FLOAT_EQ(host_->scaleY(), c.scale);
    }
}

TEST_F(ExitMenuTest, RateUsOpensThisAppsStorePage) {
    serve();
    boot();
    showPromotionScene();
    openPanel();
    tap(centreOf("rateus"));
    EXPECT_EQ(openedUrls(), std::vector<std::string>{kStore + "net.rezuduvevovezore.SparkleAtelier"});
    EXPECT_FALSE(dialog_->panelShown());
    EXPECT_EQ(hostMessages().back(), "showAd");
}

TEST_F(ExitMenuTest, EachTileShowsTheAppWhosePageItOpensInBothPairs) {
    serve();
    boot();
    showPromotionScene();
    const auto& names = dialog_->exitNames();
    EXPECT_EQ(names[0], "net.rezuduvevovezore.PetSalon");
    EXPECT_EQ(names[3], "net.rezuduvevovezore.CandyBakery");
    std::set<std::pair<int, int>> seen;  // (pair, column) tapped
    // The pair is drawn anew at an opening while the tapped column alternates, so the number of
    // rounds is not fixed. 60 bounds it, and the size check after the loop catches a draw that did
    // not vary.
    for (int opening = 0; opening < 60 && seen.size() < 4; ++opening) {
        openPanel();
        const int pair = dialog_->pair();
        ASSERT_TRUE(pair == 0 || pair == 1);
        for (int column = 0; column < 2; ++column) {
            ASSERT_NE(tile(column)->frame(), nullptr);
            // Picture and name share one index, pair * 2 + column: the right tile of pair 1 is 3,
            // the fourth app.
            EXPECT_EQ(tile(column)->frame()->rect(), promotion::sheetTile(pair * 2 + column, 200));
            EXPECT_EQ(tile(column)->texture()->name(), store().getString(keys::exitImagePath));
        }
        const int column = opening % 2;
        tap(centreOf(column ? "exitAd_1" : "exitAd_0"));
        step();
        EXPECT_FALSE(dialog_->panelShown());
        EXPECT_EQ(openedUrls(), std::vector<std::string>{kStore + names[static_cast<size_t>(pair * 2 + column)]});
        seen.insert({pair, column});
        step(20);
        EXPECT_TRUE(gateOpen());
    }
    EXPECT_EQ(seen.size(), 4u) << "both pairs drawn, both tiles tapped";
}

TEST_F(ExitMenuTest, NamesThatAreNotPackageNamesOpenNothing) {
    serve(ruleFixture("badnames"));
    boot();
    showPromotionScene();
    engine::LogCapture log;
    // "market://details?id=evil.app" (pair 0, right) and "../../etc/passwd" (pair 1, left).
    std::set<int> tried;
    for (int opening = 0; opening < 60 && tried.size() < 2; ++opening) {
        openPanel();
        const int pair = dialog_->pair();
        tap(centreOf(pair == 0 ? "exitAd_1" : "exitAd_0"));
        step();
        EXPECT_TRUE(openedUrls().empty());
        EXPECT_FALSE(dialog_->panelShown()) << "the panel closes all the same";
        tried.insert(pair);
        step(20);
    }
    EXPECT_EQ(tried.size(), 2u);
    EXPECT_TRUE(log.contains("is not a package name"));
}

TEST_F(ExitMenuTest, WhileTheExitRulesAreFetchedTouchesAndTheBackKeyWait) {
    promo::Fault held = holdAnswers();
    serve();
    boot();
    showPromotionScene();
    // Held from here on and not earlier, as the scenes before needed the server to get the
    // promotion ready.
    server_.setFault(promotion::kExitRulesPath, held);
    seenMessages_ = eventField("host_out", "name").size();
    showScene();
    EXPECT_FALSE(dialog_->listeningToKeys());
    EXPECT_TRUE(dialog_->touchBlocked());
    back();
    EXPECT_FALSE(dialog_->panelShown()) << "no listener before the panel is built";
    EXPECT_EQ(hostMessages(), Messages{"showAd"});
    tap({320, 480});
    // The block does not keep the touch from the host layer, which still counts it.
    EXPECT_EQ(host_->touches, 1);
    // The block lifts after one second of frames even while the answer is still out.
    step(25);
    EXPECT_TRUE(dialog_->touchBlocked());
    // The frames of back() and of the tap count towards the second too, so this 26th step
    // completes it.
    step(1);
    EXPECT_FALSE(dialog_->touchBlocked());
    EXPECT_EQ(dialog_->panelText(), nullptr);
    server_.releaseHeld();
    ASSERT_TRUE(pumpUntil([this] { return dialog_->listeningToKeys(); }));
    EXPECT_TRUE(dialog_->promotionPanel());
    back();
    EXPECT_TRUE(dialog_->panelShown());
}

TEST_F(ExitMenuTest, AFailedExitRulesRequestGivesThePlainPanel) {
    // The three cases fail the request differently: an error status, a server stopped after boot,
    // and no host given at boot. The stored values below pretend that the download succeeded,
    // which leaves the exit rules as the one thing missing.
    for (const char* what : {"500", "server gone", "no host"}) {
        SCOPED_TRACE(what);
        const std::string why = what;
        promo::Fault broken;
        broken.status = 500;
        serve(serverFixture(), {{promotion::kExitRulesPath, broken}});
        boot(why != "no host");
        if (why == "server gone") server_.stop();
        // A run in which the exit promotion is ready.
        store().setBool(keys::downloadExitImageComplete, true);
        store().setString(keys::rulesExitMetaResponce, "<ids>a.One,a.Two,a.Three,a.Four</ids><img>http://h/x.png</img>");
        store().setString(keys::exitImagePath, (serverFixture() / "images/exit_apps.png").string());
        showScene();
        ASSERT_TRUE(pumpUntil([this] { return dialog_->listeningToKeys(); }));
        EXPECT_FALSE(dialog_->promotionPanel());
        EXPECT_EQ(dialog_->panelText()->findByName("rateus"), nullptr);
        openPanel();
        tap(centreOf("yes"));
        EXPECT_TRUE(engine().exitRequested());
    }
}

TEST_F(ExitMenuTest, TheDialogGoesWithItsSceneAndALateAnswerFindsNothing) {
    promo::Fault held = holdAnswers();
    serve();
    boot();
    showPromotionScene();
    server_.setFault(promotion::kExitRulesPath, held);
    // A weak reference does not keep the dialog alive, so it turns false once the replaced scene
    // lets go of it.
    engine::WeakRef<exitMenu> first(showScene());
    showScene();  // replaces the first scene before its answer comes
    step(2);
    EXPECT_FALSE(first) << "released with its scene";
    server_.releaseHeld();
    ASSERT_TRUE(pumpUntil([this] { return dialog_->listeningToKeys(); }));
    // A listener left behind by the first dialog would raise the number above 3 + 1.
    EXPECT_EQ(engine().events().listenerCount(), 4u) << "touches: host layer, menu, dialog; one back-key listener";
    back();
    EXPECT_TRUE(dialog_->panelShown());
}

TEST_F(ExitMenuTest, TheActivitySkeletonAddsTheDialogAtTheTop) {
    boot(false);
    ASSERT_TRUE(app_->launchInto("SkeletonDemo"));
    auto* demo = dynamic_cast<SkeletonDemo*>(engine().stage().runningScene()->children().front());
    ASSERT_NE(demo, nullptr);
    // The cast confirms that the skeleton's exit layer really is the dialog; 100 matches the order
    // showScene() uses.
    auto* dialog = dynamic_cast<exitMenu*>(demo->skeleton.exitLayer);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->localZ(), 100);
    EXPECT_EQ(dialog->parent(), demo);
}

}  // namespace
}  // namespace promotion_testing
