// The boot function every front end calls: what a configuration gets, whichever front end
// gives it (the JNI library's configurations among them).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/net/offline/Offline.h"
#include "engine/platform/HostTransport.h"
#include "engine/platform/Settings.h"
#include "engine/platform/recording/RecordingHost.h"
#include "engine/store/MemoryStore.h"
#include "engine/store/sqlite/SqliteStore.h"
#include "shell/boot/Boot.h"

namespace sparkle {
namespace {

namespace fs = std::filesystem;

// Runs boot() on configurations that point at a scratch folder and checks which services the
// engine comes out with: network clients, settings, store and host transport. SetUp writes a
// settings.conf with two hosts into a fresh folder, config() builds a BootConfig on that folder,
// and each test then varies it. SPARKLE_BUILD must be set, because both the folder and the asset
// root are derived from it.
class Boot : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogToStderr(false);
        ::unsetenv("SPARKLE_PROMO_HOST");
        // The process id keeps test processes that run side by side out of each other's folder.
        dir = fs::path(std::getenv("SPARKLE_BUILD")) / "boot-test" / std::to_string(::getpid());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "settings.conf") << "promo_host = http://127.0.0.1:9\nprivacy_host = http://127.0.0.1:7\n";
    }
    void TearDown() override {
        fs::remove_all(dir);
        engine::setLogToStderr(true);
    }
    BootConfig config(bool persistent) {
        BootConfig c;
        c.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
        c.writableDir = dir.string();
        c.persistent = persistent;
        return c;
    }
    fs::path dir;
};

TEST_F(Boot, EveryConfigurationGetsTheRealNetworkAndAPersistentOneItsFolder) {
    struct Case {
        bool persistent;
        const char* promoHost;  // what the settings say; nullptr: unset
    };
    // Both cases get the same writable folder with the same settings.conf, so the unset promo_host
    // of the second shows that an in-memory boot does not take the file's value.
    for (const Case& c : {Case{true, "http://127.0.0.1:9"}, Case{false, nullptr}}) {
        SCOPED_TRACE(c.persistent ? "persistent" : "in memory");
        auto eng = boot(config(c.persistent));
#if SPARKLE_HAS_CURL
        // A dynamic_cast to the offline type gives null when the engine holds some other client,
        // so null here means the offline one was not chosen.
        EXPECT_EQ(dynamic_cast<engine::OfflineHttpClient*>(&eng->http()), nullptr);
        EXPECT_EQ(dynamic_cast<engine::OfflineDownloader*>(&eng->downloader()), nullptr);
#else  // a build without libcurl has only the offline ones
        EXPECT_NE(dynamic_cast<engine::OfflineHttpClient*>(&eng->http()), nullptr);
        EXPECT_NE(dynamic_cast<engine::OfflineDownloader*>(&eng->downloader()), nullptr);
#endif
        EXPECT_EQ(eng->settings().get("promo_host"), c.promoHost ? std::optional<std::string>(c.promoHost) : std::nullopt);
        if (c.persistent) {
            EXPECT_NE(dynamic_cast<engine::SqliteStore*>(&eng->store()), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<engine::MemoryStore*>(&eng->store()), nullptr);
        }
        EXPECT_NE(dynamic_cast<engine::RecordingHost*>(&eng->service<engine::HostChannel>().transport()), nullptr)
            << "no transport given: host messages are recorded";
    }
}

TEST_F(Boot, TheCommandLineWinsOverTheFileAndTheGivenHostIsInstalled) {
    BootConfig c = config(true);
    // The file gives promo_host port 9 and this entry port 5, so reading 5 back proves the order.
    // privacy_host is only in the file and must still come through.
    c.commandLineSettings.emplace_back("promo_host", "http://127.0.0.1:5");
    engine::HostTransport* made = nullptr;
    c.makeHost = [&made](engine::Engine&) {
        auto host = std::make_unique<engine::RecordingHost>();
        // The raw pointer is taken before ownership leaves with the return value; it serves only
        // to compare identity while the engine is alive.
        made = host.get();
        return host;
    };
    auto eng = boot(std::move(c));
    EXPECT_EQ(eng->settings().get("promo_host"), "http://127.0.0.1:5");
    EXPECT_EQ(eng->settings().get("privacy_host"), "http://127.0.0.1:7");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(&eng->service<engine::HostChannel>().transport(), made);
}

}  // namespace
}  // namespace sparkle
