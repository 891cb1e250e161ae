// The interstitial sequence and the banner: the overlay and its schedules on the virtual
// clock, the host closing the interstitial before and after the timed removal, the
// ad-size report and the banner scale of later scenes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Sprite.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/Keys.h"
#include "game/demos/BridgeDemo.h"
#include "game/demos/SkeletonDemo.h"
#include "tests/game/bridge/HostTestSupport.h"

namespace game_testing {
namespace {

// Checks the interstitial cover and the banner scale from both sides: frames of the virtual clock
// drive the timed steps, and JSON replies play the host's part. What the game sends is read back
// from the trace with its time, next to the overlay, the menu and the stored flags. A launch
// writes the ad keys afresh, so tests set their own keys after it and then call rebuild() where a
// new scene has to obey them. A reported banner height is kept in the store, and later scenes take
// their scale from it.
constexpr const char* kClose = R"({"calling_method_name":"onCloseReturn"})";

// The height travels as quoted text under the key bundleid. It is inserted as it stands, so it
// must not contain quotes or backslashes.
std::string report(const std::string& height) {
    return R"({"calling_method_name":"returnFromBanner","calling_method_params":{"bundleid":")" + height + R"("}})";
}

class Ads : public HostFixture {
protected:
    // Starts in the skeleton demo (banners not allowed) after `prepare` has set keys.
    void start(const char* scene = "SkeletonDemo") { ASSERT_TRUE(app_->launchInto(scene)); }
    loadAd* scene() { return layer<loadAd>(); }
    // Either demo can be running: the report test launches BridgeDemo, and rebuild() then brings
    // in SkeletonDemo. Null when neither is.
    engine::Menu* menu() {
        if (auto* s = layer<SkeletonDemo>()) return s->skeleton.menu;
        if (auto* b = layer<BridgeDemo>()) return b->skeleton.menu;
        return nullptr;
    }
    bool overlayUp() { return scene() && scene()->adOverlay() != nullptr; }
    // Builds a fresh skeleton demo now, under the keys as they stand (no launch values).
    void rebuild() { engine().stage().replace(SkeletonDemo::createScene(engine()), 0.5); }
};

// The three times are seconds after the scene is built. In the timed covers the overlay goes 0.2 s
// after showAd; in use case 3 both happen together at 0.4 s.
struct Schedule {
    const char* label;
    int useCase, load, show;
    double interstitialAt;  // "loadAdMobInterstitial"
    double uncoveredAt;     // overlay gone, menu enabled
    double showAdAt;        // "isOnLoading" false and "showAd"
};

TEST_F(Ads, TheOverlayFollowsTheScheduleOfItsUseCase) {
    const Schedule cases[] = {
        {"defaults", 2, 5, 1, 2.0, 6.2, 6.0},
        {"use case 1", 1, 3, 2, 3.0, 4.2, 4.0},
        {"use case 3", 3, 5, 1, 0.2, 0.4, 0.4},
        {"unknown use case runs the default", 7, 5, 1, 2.0, 6.2, 6.0},
    };
    for (const Schedule& c : cases) {
        SCOPED_TRACE(c.label);
        boot();
        wire();
        engine().trace().stopCapture();
        engine().trace().startCapture();
        start();
        step();  // the launch scene's own requests lie before t0
        // The launch values are in; this scene's own.
        store().setInt(keys::useCase, c.useCase);
        store().setInt(keys::load, c.load);
        store().setInt(keys::show, c.show);
        // Start of this case's schedule. The scene from start() has sent the same requests
        // already, so the lookups below count from here.
        const double t0 = engine().time();
        rebuild();
        auto request = sentAt(trace(), "requestAdMobInterstitial", t0);
        ASSERT_EQ(request.size(), 1u);
        EXPECT_NEAR(request[0], t0, 1e-5);
        EXPECT_TRUE(overlayUp());
        EXPECT_FALSE(menu()->isEnabled());
        EXPECT_TRUE(store().getBool(keys::isOnLoading));

        // Stops one frame short, so that together with the later check the request is tied to its
        // exact frame.
        runUntil(t0 + c.interstitialAt - kFrame);
        EXPECT_TRUE(sentAt(trace(), "loadAdMobInterstitial", t0).empty()) << "not before its time";
        runUntil(t0 + c.uncoveredAt - kFrame);
        auto inter = sentAt(trace(), "loadAdMobInterstitial", t0);
        ASSERT_EQ(inter.size(), 1u);
        EXPECT_NEAR(inter[0], t0 + c.interstitialAt, 1e-5);
        EXPECT_TRUE(overlayUp()) << "still up one frame before";
        EXPECT_FALSE(menu()->isEnabled());
        if (c.useCase != 3) {
            // The bar is full before the cover goes, not just as it goes.
            EXPECT_FLOAT_EQ(scene()->adProgressBar()->percentage(), 100.0f);
        }
        step();
        EXPECT_FALSE(overlayUp());
        EXPECT_TRUE(menu()->isEnabled());
        EXPECT_FALSE(store().getBool(keys::isOnLoading));
        // Starting 0.1 s in skips a showAd sent at the build itself; the earliest timed one is due
        // at 0.4 s.
        auto shows = sentAt(trace(), "showAd", t0 + 0.1);
        ASSERT_EQ(shows.size(), 1u);
        EXPECT_NEAR(shows[0], t0 + c.showAdAt, 1e-5);
    }
}

TEST_F(Ads, TheOverlayIsBuiltAsItsTableSays) {
    start();
    engine::Sprite* overlay = scene()->adOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->localZ(), 99);
    EXPECT_EQ(overlay->imageName(), "Adloading/bg.png");
    EXPECT_EQ(overlay->anchor(), engine::Vec2(0, 0));
    auto child = [&](const char* image) -> engine::Node* {
        for (engine::Node* n : overlay->children())
            if (n->imageName() == image) return n;
        return nullptr;
    };
    engine::Node* text = child("Adloading/textBg.png");
    ASSERT_NE(text, nullptr);
    // 13 percent of the 960 height above the middle: 480 + 124.8 = 604.8. The strip below sits 34
    // percent under it, at 153.6.
    EXPECT_FLOAT_EQ(text->position().y, 480 + 960 * 13 / 100.0f);
    engine::Node* strip = child("Adloading/strip.png");
    ASSERT_NE(strip, nullptr);
    EXPECT_FLOAT_EQ(strip->position().y, 480 - 960 * 34 / 100.0f);
    EXPECT_EQ(strip->localZ(), 3);
    engine::ProgressBar* bar = scene()->adProgressBar();
    EXPECT_EQ(bar->position(), strip->position());
    EXPECT_EQ(bar->midpoint(), engine::Vec2(0, 0.5f));
    EXPECT_EQ(bar->changeRate(), engine::Vec2(1, 0));
    EXPECT_FLOAT_EQ(bar->percentage(), 0);
    for (engine::Node* n : overlay->children()) {
        // The inner background uses the same image as the overlay itself, but here it is looked
        // for among the children.
        if (n->imageName() == "Adloading/bg.png") {
            EXPECT_EQ(n->rotation(), 90) << "portrait: the inner background turns";
        }
        if (auto* p = dynamic_cast<engine::ParticleSystem*>(n)) {
            EXPECT_EQ(p->position(), text->position());
            EXPECT_TRUE(p->isActive());
        }
    }
    // The title rides two endless motions inside the text background.
    engine::Node* title = nullptr;
    for (engine::Node* n : text->children())
        if (n->imageName() == "Adloading/title.png") title = n;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->runningActionCount(), 2u);
}

TEST_F(Ads, CloseBeforeTheTimedRemovalCancelsTheRemainingSteps) {
    start();
    // Between the interstitial request at 2.0 s and the timed removal at 6.2 s, so the cover is up
    // and later steps are still pending.
    runUntil(3.0);
    EXPECT_EQ(hostBridge(engine()).entries().back(), "AdSelectors/onCloseReturn");
    engine::LogCapture log;
    host().reply(kClose);
    EXPECT_TRUE(overlayUp()) << "the handler waits for the next frame";
    step();
    EXPECT_TRUE(log.contains("i am called onCloseReturn"));
    EXPECT_FALSE(overlayUp());
    EXPECT_TRUE(menu()->isEnabled());
    EXPECT_FALSE(store().getBool(keys::isOnLoading));
    // Well past 6.0 s, when the uncancelled schedule would have sent showAd.
    runUntil(8.0);
    EXPECT_TRUE(sentAt(trace(), "showAd", 0.1).empty()) << "the bar's pending steps never ran";
}

TEST_F(Ads, CloseAfterTheTimedRemovalOnlyReappliesTheScaleAndState) {
    start();
    runUntil(7.0);
    ASSERT_FALSE(overlayUp());
    // A banner height arrived meanwhile.
    store().setBool(keys::scaleY, true);
    store().setInt(keys::adData, 96);
    // Switched off by hand, since the timed removal has already enabled it; otherwise the check
    // below would pass without the handler doing anything.
    menu()->setEnabled(false);
    host().reply(kClose);
    step();
    EXPECT_FALSE(overlayUp());
    EXPECT_TRUE(menu()->isEnabled());
    EXPECT_FALSE(store().getBool(keys::isOnLoading));
    // 1 - 96 / 960 = 0.9, applied to the scene already on screen without a rebuild.
    EXPECT_FLOAT_EQ(scene()->scaleY(), 1.0f - 96.0f / 960.0f);
}

TEST_F(Ads, ReturnFromAdIsOnlyLogged) {
    start();
    engine::LogCapture log;
    host().reply(R"({"calling_method_name":"returnFromAD"})");
    step();
    EXPECT_TRUE(log.contains("i am called returnFromAD"));
    EXPECT_TRUE(overlayUp());
}

struct ReportCase {
    const char* height;
    int window;     // window height in pixels
    int stored;     // "adData"
    float factor;   // scale of later scenes
};

TEST_F(Ads, TheAdSizeReportSetsTheScaleOfLaterScenes) {
    // The stored height is the leading number of the text, so " 50px" gives 50 and "no digits"
    // gives 0. The factor is 1 - height / window height while the height lies between 0 and the
    // window height, and 1 otherwise. Window pixels count here, not design units: 96 on a 1920
    // window gives 0.95, the same as 48 on 960.
    const ReportCase cases[] = {
        {"48", 960, 48, 0.95f},
        {"96", 1920, 96, 1.0f - 96.0f / 1920.0f},
        {"0", 960, 0, 1.0f},
        {"no digits", 960, 0, 1.0f},
        {" 50px", 960, 50, 1.0f - 50.0f / 960.0f},
        {"960", 960, 960, 1.0f},   // no smaller than the screen: full height
        {"-40", 960, -40, 1.0f},   // nonsense: full height
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.height);
        boot();
        wire();
        // The width follows the height, 1280 for 1920, which keeps the 640 by 960 proportions.
        engine().stage().setWindowSize({640.0f * c.window / 960, static_cast<float>(c.window)});
        ASSERT_TRUE(app_->launchInto("BridgeDemo"));  // banners allowed: it asks for one
        EXPECT_FALSE(sentAt(trace(), "loadAdMobBanner").empty());
        host().reply(report(c.height));
        // Read without a step in between: the report is stored as it arrives, whereas the close
        // handler waits for the next frame.
        EXPECT_EQ(store().getInt(keys::adData), c.stored);
        // Set even for 0 or a nonsense height: the flag says that a report came, not that its
        // number is usable.
        EXPECT_TRUE(store().getBool(keys::scaleY));
        engine::LogCapture log;
        // Restarts the capture so that the banner request made by BridgeDemo does not count
        // against the rebuilt scene.
        engine().trace().stopCapture();
        engine().trace().startCapture();
        rebuild();
        EXPECT_EQ(sentAt(trace(), "loadAdMobBanner").size(), 0u) << "a height is known";
        // Runs until the cover is gone, because the second showAd goes out during that time.
        runUntil(engine().time() + 6.2);
        EXPECT_FLOAT_EQ(scene()->scaleY(), c.factor);
        EXPECT_EQ(scene()->anchor(), engine::Vec2(0, 0));
        EXPECT_GE(sentAt(trace(), "showAd").size(), 2u) << "at the build and when the overlay goes";
        EXPECT_TRUE(log.contains("device scene height " + std::to_string(c.window)));
    }
}

TEST_F(Ads, TheScaleIsSinglePrecisionAndLogged) {
    start();
    store().setBool(keys::scaleY, true);
    store().setInt(keys::adData, 48);
    engine::LogCapture log;
    scene()->setSceneScale(scene());
    // Compared exactly, not within a tolerance: 1 - 48 / 960 has to come out as the float 0.95f.
    EXPECT_EQ(scene()->scaleY(), 0.95f);
    // The whole log is compared, so an extra line, another order or a changed wording fails as
    // well.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ad size form java 48.000000", "device scene height 960",
                                                    "scale of scene 0.950000"}));
}

TEST_F(Ads, ASceneBuiltBeforeAnyReportAsksForABannerOnlyWhenBannersAreAllowed) {
    start();
    EXPECT_TRUE(sentAt(trace(), "loadAdMobBanner").empty()) << "bannerAllowed is false at launch";
    store().setBool(keys::bannerAllowed, true);
    rebuild();
    EXPECT_FALSE(sentAt(trace(), "loadAdMobBanner").empty());
    auto entries = hostBridge(engine()).entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "bannerSel/returnFromBanner"), entries.end());
    // No answer: the scene keeps its full height.
    runUntil(engine().time() + 7);
    EXPECT_EQ(scene()->scaleY(), 1.0f);
}

TEST_F(Ads, LoadBannerAdAsksOnceThenAppliesTheKnownHeight) {
    start();
    // A direct call asks for the banner even though bannerAllowed is false after the launch.
    scene()->loadBannerAd(scene());
    EXPECT_EQ(sentAt(trace(), "loadAdMobBanner").size(), 1u);
    host().reply(report("48"));
    scene()->loadBannerAd(scene());
    // Still one request: with a height in the store the second call applies the scale, 1 - 48 /
    // 960, and does not ask again.
    EXPECT_EQ(sentAt(trace(), "loadAdMobBanner").size(), 1u);
    EXPECT_EQ(scene()->scaleY(), 0.95f);
}

}  // namespace
}  // namespace game_testing
