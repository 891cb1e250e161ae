// The desktop host simulation: its answers on the engine's clock and what the game does with
// them, and its settings.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/platform/Settings.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/platform/desktop/DesktopNotices.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/Keys.h"
#include "game/bridge/HostBridge.h"
#include "game/common/HostMessages.h"
#include "game/scene_base/loadAd.h"
#include "tests/game/bridge/HostTestSupport.h"

namespace game_testing {
namespace {

// Runs the game against the simulated desktop host, whose timed answers follow the engine's clock
// and so move only as frames are stepped. install() puts the simulation in place of the fixture's
// transport and leads its answers into the application; runUntil() then goes to the frame just
// before an answer is due, so that single steps show when it lands. The other tests turn settings
// into a configuration, follow a photo from the capture to the pictures folder, and replace one
// transport by another.
class Desktop : public GameFixture {
protected:
    engine::DesktopHost& install(engine::DesktopHostConfig config) {
        auto made = std::make_unique<engine::DesktopHost>(engine().scheduler(), config);
        // Taken before the move, which empties `made`. The channel owns the host from then on, and
        // the reference holds for as long as it keeps this transport.
        engine::DesktopHost& host = *made;
        engine().service<engine::HostChannel>().install(std::move(made));
        host.setReceiver([this](const std::string& text) { app_->receiveHostMessage(text); });
        return host;
    }
    // The margin of a microsecond keeps rounding in the summed frame times from costing one frame
    // too many.
    void runUntil(double seconds) {
        while (engine().time() < seconds - 1e-6) step();
    }
};

TEST_F(Desktop, AnswersTheBannerAndTheInterstitialOnTheEnginesClock) {
    // A banner 50 high reported after 0.5 s, and an interstitial that closes after 3 s.
    engine::DesktopHost& host = install({50, 0.5, 3.0});
    ASSERT_TRUE(app_->launchInto("BridgeDemo"));  // asks for a banner, covers itself
    // One frame short of the answer, so that the next step() alone must bring it.
    runUntil(0.5 - kFrame);
    EXPECT_FALSE(store().getBool(keys::scaleY));
    step();
    EXPECT_TRUE(store().getBool(keys::scaleY)) << "the report came at 0.5 s";
    EXPECT_EQ(store().getInt(keys::adData), 50);
    EXPECT_FALSE(host.bannerShown()) << "the report hides the banner";

    // The interstitial closes at 5 s after its 3 s, so it opens at 2 s.
    runUntil(2.0);
    EXPECT_TRUE(host.interstitialShowing());
    runUntil(5.0 - kFrame);
    EXPECT_TRUE(host.interstitialShowing());
    ASSERT_NE(layer<loadAd>()->adOverlay(), nullptr);
    step();  // closed at 5 s: "onCloseReturn" runs at the next frame
    EXPECT_FALSE(host.interstitialShowing());
    step();
    EXPECT_EQ(layer<loadAd>()->adOverlay(), nullptr);
    EXPECT_TRUE(host.bannerShown()) << "the scale step shows the banner again";
    // The scene gives up the banner's share of its height of 960: 1 - 50/960 is about 0.948.
    EXPECT_FLOAT_EQ(layer<loadAd>()->scaleY(), 1.0f - 50.0f / 960.0f);
}

TEST_F(Desktop, SettingsOutOfRangeKeepTheirDefaults) {
    // Each setting falls back on its own. In the last row 12.5 is not a whole number and the delay
    // is empty, so both keep their defaults, while 0 seconds is in range and is taken.
    struct Case {
        const char* height;
        const char* delay;
        const char* seconds;
        engine::DesktopHostConfig expected;
    } cases[] = {
        {"120", "0.25", "1.5", {120, 0.25, 1.5}},
        {"-3", "soon", "61", {96, 0.5, 3.0}},
        {"12.5", "", "0", {96, 0.5, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // New for each case, so no value from the row before remains.
        engine::Settings s;
        s.setFromCommandLine(std::string(engine::kDesktopBannerHeightSetting), c.height);
        s.setFromCommandLine(std::string(engine::kDesktopBannerDelaySetting), c.delay);
        s.setFromCommandLine(std::string(engine::kDesktopInterstitialSecondsSetting), c.seconds);
        engine::DesktopHostConfig got = engine::desktopHostConfig(s);
        EXPECT_EQ(got.bannerHeight, c.expected.bannerHeight);
        EXPECT_DOUBLE_EQ(got.bannerDelay, c.expected.bannerDelay);
        EXPECT_DOUBLE_EQ(got.interstitialSeconds, c.expected.interstitialSeconds);
    }
}

TEST_F(Desktop, SavePhotoCopiesTheCaptureIntoThePicturesFolderAndAnswersNothing) {
    namespace fs = std::filesystem;
    // mkdtemp() writes the directory's real name over the X characters in this buffer, so the
    // string must be writable and `dir` is read from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "sparkle-desktop-photo-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const char* before = std::getenv("XDG_PICTURES_DIR");
    // Copied because setenv() may invalidate what getenv() returned. `before` is later only tested
    // for null, which tells an unset variable from an empty one.
    const std::string saved = before ? before : "";
    ::setenv("XDG_PICTURES_DIR", (dir / "Pictures").c_str(), 1);  // never the real home

    engine::DesktopNotices notices(engine());
    auto made = std::make_unique<engine::DesktopHost>(engine().scheduler(), engine::DesktopHostConfig{}, &notices);
    // Has to happen while `made` still points to the host; the install below moves it away.
    made->savePhotosFrom((dir / engine::kDesktopPhotoFile).string());
    engine().service<engine::HostChannel>().install(std::move(made));
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the message asks for them.
    std::ofstream(dir / engine::kDesktopPhotoFile, std::ios::binary) << "the captured photo";

    sendHostMessage(engine(), host::savePhoto);
    step(3);
    const fs::path folder = dir / "Pictures" / "Sparkle Atelier";
    std::vector<fs::path> files;
    // directory_iterator throws on a missing folder; with this test the size check reports the
    // failure instead.
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    // rfind() from position 0 can match only at the front, which makes this a prefix test.
    EXPECT_EQ(files[0].filename().string().rfind("Sparkle Atelier 2", 0), 0u) << files[0];
    EXPECT_EQ(files[0].extension(), ".png");
    std::ifstream copy(files[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "the captured photo");
    EXPECT_EQ(notices.showing(), std::vector<std::string>{"photo saved: " + files[0].string()});
    EXPECT_EQ(countEvents("host_in"), 0u) << "a phone's host answers nothing to savePhoto";

    // Without a capture there is nothing to save: a notice says so and no file appears.
    fs::remove(dir / engine::kDesktopPhotoFile);
    sendHostMessage(engine(), host::savePhoto);
    // Read without a step: the notice is there, last in the list, when the send returns.
    EXPECT_EQ(notices.showing().back().rfind("photo not saved: cannot read", 0), 0u) << notices.showing().back();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // The environment belongs to the whole process, so later tests would see the temporary folder.
    if (before)
        ::setenv("XDG_PICTURES_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_PICTURES_DIR");
    fs::remove_all(dir);
}

TEST_F(Desktop, AReplacedTransportKeepsItsReceiver) {
    int received = 0;
    engine::HostChannel& channel = engine().service<engine::HostChannel>();
    channel.transport().setReceiver([&](const std::string&) { ++received; });
    // The receiver was set only on the transport being replaced. The reply reaches it only because
    // install() hands it on to the new one.
    auto& next = static_cast<engine::RecordingHost&>(channel.install(std::make_unique<engine::RecordingHost>()));
    next.reply("{}");
    EXPECT_EQ(received, 1);
}

}  // namespace
}  // namespace game_testing
