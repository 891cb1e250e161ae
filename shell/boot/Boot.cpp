/*
 * Turns a BootConfig into a working engine by filling EngineServices with callbacks that take the
 * engine as their argument, then handing them to its constructor. The persistent flag steers both
 * the store and the settings file, so the two stay in step. The host transport goes in last, since
 * its factory needs the finished engine. connectHost() then links that transport to the
 * application, so it comes after boot().
 */
#include "shell/boot/Boot.h"

#include "engine/media/recording/RecordingAudio.h"
#if SPARKLE_HAS_CURL
#include "engine/net/curl/CurlDownloader.h"
#include "engine/net/curl/CurlHttpClient.h"
#endif
#include "engine/platform/FileSystem.h"
#include "engine/platform/HostSettings.h"
#include "engine/platform/HostTransport.h"
#include "engine/platform/Settings.h"
#include "engine/platform/recording/RecordingHost.h"
#include "engine/platform/recording/RecordingUrlOpener.h"
#include "engine/runtime/Stage.h"
#include "engine/store/MemoryStore.h"
#include "engine/store/sqlite/SqliteStore.h"
#include "game/app/SparkleApplication.h"

namespace sparkle {

std::unique_ptr<engine::Engine> boot(BootConfig config) {
    using namespace engine;
    EngineConfig engineConfig;
    engineConfig.assetRoot = config.assetRoot;
    engineConfig.writableDir = config.writableDir;
    engineConfig.traceSink = std::move(config.traceSink);

    EngineServices services;
    const bool persistent = config.persistent;
    // config is gone once boot() returns, so the callback keeps its own copies instead of
    // references.
    services.configure = [settings = config.commandLineSettings, bind = config.bindSettings, persistent,
                          seed = config.seed, width = config.width, height = config.height](Engine& e) {
        Settings& s = e.settings();
        for (const auto& [name, value] : settings) s.setFromCommandLine(name, value);
        bindHostSettings(s);
        if (bind) bind(s);
        if (persistent) loadSettingsFile(s, e.files());
        // Tests whether a seed is present, not its value, so a seed of 0 still reseeds.
        if (seed) e.random().reseed(*seed);
        e.stage().setWindowSize({static_cast<float>(width), static_cast<float>(height)});
    };
    services.makeStore = [persistent](Engine& e) -> std::unique_ptr<KeyValueStore> {
        // The database goes in the folder the engine reports, not config.writableDir, which may be
        // empty.
        if (persistent) return std::make_unique<SqliteStore>(e.files().writableDir());
        return std::make_unique<MemoryStore>();
    };
    services.makeAudio = config.makeAudio ? std::move(config.makeAudio)
                                          : [](Engine& e) -> std::unique_ptr<Audio> {
                                                return std::make_unique<RecordingAudio>(e.files());
                                            };
    services.makeUrlOpener = config.makeUrlOpener ? std::move(config.makeUrlOpener)
                                                  : [](Engine&) -> std::unique_ptr<UrlOpener> {
                                                        return std::make_unique<RecordingUrlOpener>();
                                                    };
#if SPARKLE_HAS_CURL
    services.makeHttpClient = [](Engine& e) { return makeCurlHttpClient(e.tasks()); };
    services.makeDownloader = [](Engine& e) { return makeCurlDownloader(e.tasks()); };
#endif  // without libcurl, the engine's offline client and downloader

    auto made = std::make_unique<Engine>(engineConfig, std::move(services));
    std::unique_ptr<HostTransport> host;
    if (config.makeHost) host = config.makeHost(*made);
    // Covers both an empty makeHost and one that returned null, so install() is never handed a
    // null transport.
    if (!host) host = std::make_unique<RecordingHost>();
    made->service<HostChannel>().install(std::move(host));
    return made;
}

void connectHost(engine::Engine& engine, SparkleApplication& app) {
    // Only the address is captured, so the application must outlive any text the transport may
    // still deliver.
    SparkleApplication* receiver = &app;
    engine.service<engine::HostChannel>().transport().setReceiver(
        [receiver](const std::string& text) { receiver->receiveHostMessage(text); });
}

}  // namespace sparkle
