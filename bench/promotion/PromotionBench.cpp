// The longest frame (a game frame and its drawing at the design size) from the main menu's
// build until its popup has had the rules again and shown the pictures, after the promotion
// has fetched its rules and pictures from the local promotion server on loopback. The fetch
// is not timed. Arguments: 0, the server's fixture art (a few hundred pixels a side); 1,
// three 4096 x 4096 pictures of 76 KB each, which the promotion refuses from their headers,
// so the menu falls back as for a failed download and decodes nothing.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Image.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/store/KeyValueStore.h"
#include "game/ads/Promotion.h"
#include "game/common/Keys.h"
#include "game/common/StartupValues.h"
#include "game/front/MainMenu.h"
#include "shell/jni/HostGame.h"
#include "tools/promo-server/PromoServer.h"

namespace {

namespace fs = std::filesystem;
constexpr double kFrame = 1.0 / 30;

// A new folder under the temporary directory, removed with its contents when this goes.
struct TempFolder {
    fs::path path;
    explicit TempFolder(const std::string& prefix) {
        std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// Three transparent 4096 x 4096 pictures under the names the server's rules give.
const fs::path& largePictures() {
    static const TempFolder folder("sparkle-bench-pictures");
    static const bool written = [] {
        if (folder.path.empty()) return false;
        const std::string png = engine::encodePng(engine::Image::blank(4096, 4096)).value_or("");
        for (const char* name : {"start_promo.png", "new_apps.png", "exit_apps.png"})
            std::ofstream(folder.path / name, std::ios::binary) << png;
        return true;
    }();
    (void)written;
    return folder.path;
}

void BM_MainMenuAppears(benchmark::State& state) {
    engine::setLogToStderr(false);
    promo::PromoServer server;
    promo::ServerOptions options;
    options.root = PROMO_SERVER_FIXTURE_DIR;
    options.images = state.range(0) == 0 ? std::string(PROMO_SERVER_FIXTURE_DIR) + "/images" : largePictures().string();
    if (!server.start(options)) return state.SkipWithError("the promotion server did not start");
    const TempFolder data("sparkle-bench-data");
    if (data.path.empty()) return state.SkipWithError("no data folder");
    const std::string dataDir = data.path.string();
    std::vector<uint8_t> surface(640 * 4 * 960);
    for (auto _ : state) {
        // A fresh data folder: the store keeps which pictures came.
        std::error_code ec;
        fs::remove_all(dataDir, ec);
        fs::create_directories(dataDir, ec);
        sparkle::jni::HostGameConfig config;
        config.assetRoot = SPARKLE_ASSETS_DIR;
        config.startScene = "SkeletonDemo";
        config.writableDir = dataDir;
        config.settings = {{"promo_host", server.baseUrl()}};
        auto game = sparkle::jni::HostGame::start(std::move(config), nullptr);
        if (!game) return state.SkipWithError("the game did not start");
        engine::Engine& e = game->engine();
        engine::KeyValueStore& store = e.store();
        writeStartupValues(store);
        for (const char* key : {keys::rulesMetaResponce, keys::rulesExitMetaResponce, keys::exitImagePath,
                                keys::adImagePath, keys::newImagePath})
            store.setString(key, promotion::kNull);
        store.setBool(keys::laodingImages, true);
        Promotion* p = Promotion::instance(e);
        p->callForLinks();
        for (int i = 0; i < 5000 && p->reportCount() < 3; ++i) {
            game->advance(kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (p->reportCount() < 3) return state.SkipWithError("the pictures did not come");
        // The menu's popup asks for the rules again and shows the pictures when they answer:
        // the frames until then and a second more, the longest of them timed.
        e.stage().replace(MainMenu::createScene(e), 0);
        double longest = 0;
        for (int i = 0; i < 5000 && (i < 30 || e.networkPending()); ++i) {
            const auto start = std::chrono::steady_clock::now();
            game->advance(kFrame);
            game->drawInto(surface.data(), surface.size(), 640 * 4);
            benchmark::DoNotOptimize(surface.data());
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.SetIterationTime(longest);
        game.reset();
    }
    server.stop();
}
BENCHMARK(BM_MainMenuAppears)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
