#pragma once
// Boots the game on a fresh engine with real network services (curl) pointed at a promotion
// server on a loopback port of this process, a recording URL opener, an in-memory store and
// a temporary writable directory. Frames run on the virtual clock; network answers arrive
// between frames, so waiting for them pumps frames up to a bounded count.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/media/recording/RecordingAudio.h"
#include "engine/net/NetConfig.h"
#include "engine/net/curl/CurlDownloader.h"
#include "engine/net/curl/CurlHttpClient.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/HostSettings.h"
#include "engine/platform/Settings.h"
#include "engine/render/Image.h"
#include "engine/platform/recording/RecordingUrlOpener.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Scene.h"
#include "engine/store/MemoryStore.h"
#include "game/ads/Promotion.h"
#include "game/common/Keys.h"
#include "game/app/SparkleApplication.h"
#include "game/demos/DemoCatalog.h"
#include "game/common/StartupValues.h"
#include "tests/support/TraceLog.h"
#include "tools/promo-server/PromoServer.h"

namespace promotion_testing {

namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 30;
// Frames to wait at most for network answers (each frame also sleeps a little real time).
constexpr int kNetFrames = 4000;

inline std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The fixture rule files and images of the promotion server.
inline fs::path serverFixture() { return PROMO_SERVER_FIXTURE_DIR; }
// Rule files of these tests, one folder per case, served in place of the server's own.
inline fs::path ruleFixture(const std::string& name) {
    return fs::path(std::getenv("SPARKLE_FIXTURES")) / "promotion" / name;
}

// Limits small enough that every fault shows within a second or two.
inline engine::NetConfig quickNet() {
    engine::NetConfig config;
    config.connectTimeout = 2.0;
    config.bodyLimit = 256 * 1024;
    config.stallFloor = 1;
    config.stallSeconds = 1;
    return config;
}

class PromotionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogToStderr(false);
        std::string pattern = (fs::temp_directory_path() / "sparkle-promotion-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dataDir_ = pattern;
    }

    void TearDown() override {
        app_.reset();
        engine_.reset();
        server_.stop();
        std::error_code ec;
        fs::remove_all(dataDir_, ec);
        for (const fs::path& folder : pictureDirs_) fs::remove_all(folder, ec);
        engine::setLogToStderr(true);
    }

    // Starts the promotion server on the given rule folder; `faults` by request path. Images
    // come from `images` first, then from the server's fixture.
    void serve(const fs::path& root = serverFixture(), std::map<std::string, promo::Fault> faults = {},
               const fs::path& images = serverFixture() / "images") {
        server_.stop();
        promo::ServerOptions options;
        options.root = root.string();
        options.images = images.string();
        options.faults = std::move(faults);
        std::string error;
        ASSERT_TRUE(server_.start(options, &error)) << error;
    }

    // A fault that keeps the answer back until server_.releaseHeld(), and a client that waits
    // for it however slowly the frames run meanwhile; call before boot().
    promo::Fault holdAnswers() {
        net_.stallSeconds = 120;
        promo::Fault held;
        held.hold = true;
        return held;
    }

    // A new engine with the game's start-up values and the promotion reset of every launch;
    // with `withHost` its promotion host is the server.
    void boot(bool withHost = true) {
        app_.reset();
        engine_.reset();
        engine::EngineConfig config;
        config.assetRoot = std::string(std::getenv("SPARKLE_BUILD")) + "/assets";
        config.writableDir = dataDir_.string();
        engine::EngineServices services;
        std::string host = withHost ? server_.baseUrl() : std::string();
        services.configure = [host](engine::Engine& e) {
            if (!host.empty()) e.settings().setFromCommandLine(std::string(engine::kPromoHostSetting), host);
        };
        services.makeStore = [](engine::Engine&) { return std::make_unique<engine::MemoryStore>(); };
        services.makeAudio = [](engine::Engine& e) { return std::make_unique<engine::RecordingAudio>(e.files()); };
        services.makeUrlOpener = [](engine::Engine&) { return std::make_unique<engine::RecordingUrlOpener>(); };
        services.makeHttpClient = [net = net_](engine::Engine& e) { return engine::makeCurlHttpClient(e.tasks(), net); };
        services.makeDownloader = [net = net_](engine::Engine& e) { return engine::makeCurlDownloader(e.tasks(), net); };
        engine_ = std::make_unique<engine::Engine>(config, std::move(services));
        engine_->trace().startCapture();
        app_ = std::make_unique<SparkleApplication>(*engine_);
        app_->addScenes(makeDemoCatalog());
        engine::Stage& stage = engine_->stage();
        stage.setFrameInterval(kFrame);
        for (const char* path : {"Armatures", "misc", "scenes", "sounds"}) engine_->files().addSearchPath(path);
        writeStartupValues(store());
        resetPromotionKeys();
    }

    // What the splash scene writes at every launch.
    void resetPromotionKeys() {
        for (const char* key : {keys::rulesMetaResponce, keys::rulesExitMetaResponce, keys::exitImagePath,
                                keys::adImagePath, keys::newImagePath})
            store().setString(key, promotion::kNull);
        store().setBool(keys::laodingImages, true);
        store().setBool(keys::downloadAdImageComplete, false);
        store().setBool(keys::downloadExitImageComplete, false);
        store().setBool(keys::downloadThumbImageComplete, false);
    }

    void step(int n = 1) {
        for (int i = 0; i < n; ++i) engine_->frame(kFrame);
    }
    // Runs frames until `done` holds, at most `frames` of them.
    bool pumpUntil(const std::function<bool()>& done, int frames = kNetFrames) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // Runs frames for about `seconds` of real time, so late answers have had their chance.
    void pumpFor(double seconds) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Waits until every request the promotion made has been answered and reported.
    bool settle() {
        return pumpUntil([this] {
            return countEvents("http") == countEvents("http_done") &&
                   countEvents("download") == countEvents("download_done");
        });
    }

    engine::Engine& engine() { return *engine_; }
    engine::KeyValueStore& store() { return engine_->store(); }
    Promotion& promotionObject() { return *Promotion::instance(*engine_); }
    engine::RecordingUrlOpener& opener() { return static_cast<engine::RecordingUrlOpener&>(engine_->urlOpener()); }
    // The URLs opened since the last call.
    std::vector<std::string> openedUrls() {
        std::vector<std::string> urls = opener().opened();
        opener().clear();
        return urls;
    }
    // A touch down, then up one frame later, at `p`.
    void tap(engine::Vec2 p) {
        engine().queueTouch(engine::TouchPhase::Began, p);
        step();
        engine().queueTouch(engine::TouchPhase::Ended, p);
        step();
    }
    // The touch gate ("touchState").
    bool gateOpen() { return store().getBool(keys::touchState, true); }
    std::string url(const std::string& path) const { return server_.baseUrl() + path; }
    // A folder of pictures to serve under /images/ in place of the fixture's, each a
    // transparent PNG of the given size, by file name; removed in TearDown.
    fs::path pictures(const std::map<std::string, std::pair<int, int>>& sizes) {
        const fs::path folder =
            dataDir_.parent_path() / (dataDir_.filename().string() + "-images-" + std::to_string(pictureDirs_.size()));
        fs::create_directories(folder);
        pictureDirs_.push_back(folder);
        for (const auto& [name, size] : sizes) {
            std::optional<std::string> png = engine::encodePng(engine::Image::blank(size.first, size.second));
            EXPECT_TRUE(png);
            std::ofstream(folder / name, std::ios::binary) << png.value_or("");
        }
        return folder;
    }

    size_t countEvents(const char* kind) { return engine().trace().capturedOfKind(kind).size(); }
    // One string field of every captured event of a kind.
    std::vector<std::string> eventField(const char* kind, const char* field) {
        return test_support::TraceLog(engine().trace().capturedOfKind(kind)).strings(kind, field);
    }
    // The files of the writable directory.
    std::set<std::string> writableFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dataDir_)) names.insert(entry.path().filename().string());
        return names;
    }
    std::string writable(const std::string& name) const { return (dataDir_ / name).string(); }

    promo::PromoServer server_;
    engine::NetConfig net_ = quickNet();  // what the next boot() gives the engine's clients
    fs::path dataDir_;
    std::vector<fs::path> pictureDirs_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<SparkleApplication> app_;
};

}  // namespace promotion_testing
