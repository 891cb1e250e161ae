/*
 * Assembles an engine from the run's options: it fills a set of factories, hands them to the
 * Engine constructor, and then installs the transport that receives host messages. Headless runs
 * get recorders for audio and links, while windowed runs get desktop versions. Audio needs further
 * calls after bootEngine, with startAudio coming once the window is up; both audio functions do
 * nothing when the player is not a deferred one.
 */
#include "shell/Boot.h"

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/media/DeferredAudio.h"
#include "engine/media/recording/RecordingAudio.h"
#include "engine/net/curl/CurlDownloader.h"
#include "engine/net/curl/CurlHttpClient.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/HostSettings.h"
#include "engine/platform/HostTransport.h"
#include "engine/platform/Settings.h"
#include "engine/platform/desktop/DesktopHost.h"
#include "engine/platform/desktop/DesktopNotices.h"
#include "engine/platform/desktop/DesktopUrlOpener.h"
#include "engine/platform/recording/RecordingHost.h"
#include "engine/platform/recording/RecordingUrlOpener.h"
#include "engine/runtime/Stage.h"
#include "engine/store/sqlite/SqliteStore.h"

namespace fs = std::filesystem;

namespace sparkle {

// An explicit option wins unchecked. Otherwise the nearest "assets" folder at or above the
// program's folder is taken: for /work/build/shell/app the search tries /work/build/shell/assets,
// then /work/build/assets. The root directory itself is not searched, and a path that cannot be
// resolved falls through to "assets" relative to the working directory.
std::string assetRootFor(const Options& options, const std::string& programPath) {
    if (!options.assets.empty()) return options.assets;
    std::error_code ec;
    fs::path exe = fs::weakly_canonical(fs::path(programPath), ec);
    // The build tree keeps the generated pack at <build>/assets, the program at <build>/shell.
    for (fs::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        if (fs::is_directory(dir / "assets", ec)) return (dir / "assets").string();
    }
    return "assets";
}

std::unique_ptr<engine::Engine> bootEngine(const Options& options, const std::string& programPath,
                                           AudioDeviceOpener openDevice, engine::Trace::Sink traceSink) {
    using namespace engine;
    EngineConfig config;
    config.assetRoot = assetRootFor(options, programPath);
    config.writableDir = options.data;
    config.frameInterval = 1.0 / 30;
    config.traceSink = std::move(traceSink);
    EngineServices services;
    const bool headless = options.headless;
    // The options are captured by value, so this function does not depend on the caller's object
    // staying alive.
    services.configure = [options](Engine& e) {
        Settings& s = e.settings();
        if (!options.promoHost.empty()) s.setFromCommandLine("promo_host", options.promoHost);
        if (!options.privacyHost.empty()) s.setFromCommandLine("privacy_host", options.privacyHost);
        bindHostSettings(s);
        bindDesktopHostSettings(s);
        loadSettingsFile(s, e.files());
        e.random().reseed(options.seed);
        e.stage().setWindowSize({static_cast<float>(options.width), static_cast<float>(options.height)});
    };
    services.makeStore = [](Engine& e) -> std::unique_ptr<KeyValueStore> {
        return std::make_unique<SqliteStore>(e.files().writableDir());
    };
    services.makeAudio = [headless, openDevice](Engine& e) -> std::unique_ptr<Audio> {
        if (headless || !openDevice) return std::make_unique<RecordingAudio>(e.files());
        // The device is opened once the window is up (see startAudio), off the first frame's path.
        FileSystem& files = e.files();
        // The opener can run after bootEngine has returned, so it holds its own copy of
        // openDevice. It refers to the engine's file system, which must therefore outlive it. If
        // the device fails to open, a recorder takes its place and callers still get a player.
        return std::make_unique<DeferredAudio>(e.tasks(), [&files, openDevice]() -> std::unique_ptr<Audio> {
            if (auto real = openDevice(files)) return real;
            log("no audio device: sounds are recorded, not played");
            return std::make_unique<RecordingAudio>(files);
        });
    };
    services.makeUrlOpener = [headless](Engine& e) -> std::unique_ptr<UrlOpener> {
        if (headless) return std::make_unique<RecordingUrlOpener>();
        auto opener = std::make_unique<DesktopUrlOpener>(openWebUrls(e.settings()));
        // The opener and the desktop host share this one DesktopNotices service; the opener is
        // given only a pointer to it.
        opener->setNotices(&e.service<DesktopNotices>());
        return opener;
    };
    services.makeHttpClient = [](Engine& e) { return makeCurlHttpClient(e.tasks()); };
    services.makeDownloader = [](Engine& e) { return makeCurlDownloader(e.tasks()); };
    auto made = std::make_unique<Engine>(config, std::move(services));
    // This has to follow construction, because the channel, settings and scheduler it uses come
    // from the finished engine.
    installHost(*made, options);
    return made;
}

void startAudio(engine::Engine& e) {
    if (auto* deferred = dynamic_cast<engine::DeferredAudio*>(&e.audio())) deferred->start();
}

void finishAudio(engine::Engine& e) {
    if (auto* deferred = dynamic_cast<engine::DeferredAudio*>(&e.audio())) deferred->backend();
}

void installHost(engine::Engine& e, const Options& options) {
    using namespace engine;
    // A host named in the options outranks the headless default, so a headless run with "desktop"
    // still simulates ads. Any other non-empty name, such as "none", selects the recorder even
    // with a window.
    const bool desktop = options.host == "desktop" || (options.host.empty() && !options.headless);
    HostChannel& channel = e.service<HostChannel>();
    if (desktop) {
        DesktopHostConfig config = desktopHostConfig(e.settings());
        auto host = std::make_unique<DesktopHost>(e.scheduler(), config, &e.service<DesktopNotices>());
        // The photo path is set before the move below, which leaves host empty.
        host->savePhotosFrom(e.files().writablePath(kDesktopPhotoFile));
        channel.install(std::move(host));
        log("host: desktop simulation (banner %d px after %g s, interstitial %g s)", config.bannerHeight,
            config.bannerDelay, config.interstitialSeconds);
    } else {
        channel.install(std::make_unique<RecordingHost>());
    }
}

}  // namespace sparkle
