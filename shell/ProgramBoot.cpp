#include "shell/ProgramBoot.h"

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/media/DeferredAudio.h"
#include "engine/media/recording/RecordingAudio.h"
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

namespace fs = std::filesystem;

namespace sparkle {

std::string assetRootFor(const Options& options, const std::string& programPath) {
    if (!options.assets.empty()) return options.assets;
    // The error code selects the overloads that do not throw. A path that cannot be resolved comes
    // back empty, the loop is skipped, and the result is "assets" relative to the current
    // directory.
    std::error_code ec;
    fs::path exe = fs::weakly_canonical(fs::path(programPath), ec);
    // The build tree keeps the generated pack at <build>/assets, the program at <build>/shell.
    for (fs::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        // With the program at /b/shell/sparkle this tries /b/shell/assets, then /b/assets; the
        // nearest folder wins. The loop stops at the root, whose parent is itself.
        if (fs::is_directory(dir / "assets", ec)) return (dir / "assets").string();
    }
    return "assets";
}

std::unique_ptr<engine::Engine> bootEngine(const Options& options, const std::string& programPath,
                                           AudioDeviceOpener openDevice, engine::Trace::Sink traceSink) {
    using namespace engine;
    BootConfig config;
    config.assetRoot = assetRootFor(options, programPath);
    config.writableDir = options.data;
    config.width = options.width;
    config.height = options.height;
    config.seed = options.seed;
    if (!options.promoHost.empty()) config.commandLineSettings.emplace_back("promo_host", options.promoHost);
    if (!options.privacyHost.empty()) config.commandLineSettings.emplace_back("privacy_host", options.privacyHost);
    config.bindSettings = [](Settings& s) { bindDesktopHostSettings(s); };
    config.traceSink = std::move(traceSink);
    const bool headless = options.headless;
    config.makeAudio = [headless, openDevice](Engine& e) -> std::unique_ptr<Audio> {
        if (headless || !openDevice) return std::make_unique<RecordingAudio>(e.files());
        // The device is opened once the window is up (see startAudio), off the first frame's path.
        FileSystem& files = e.files();
        // The inner function runs after bootEngine() has returned, so it owns a copy of
        // `openDevice`; `files` is a reference and relies on the engine outliving its audio.
        return std::make_unique<DeferredAudio>(e.tasks(), [&files, openDevice]() -> std::unique_ptr<Audio> {
            if (auto real = openDevice(files)) return real;
            log("no audio device: sounds are recorded, not played");
            return std::make_unique<RecordingAudio>(files);
        });
    };
    config.makeUrlOpener = [headless](Engine& e) -> std::unique_ptr<UrlOpener> {
        if (headless) return std::make_unique<RecordingUrlOpener>();
        auto opener = std::make_unique<DesktopUrlOpener>(openWebUrls(e.settings()));
        opener->setNotices(&e.service<DesktopNotices>());
        return opener;
    };
    config.makeHost = [options](Engine& e) { return hostFor(e, options); };
    return boot(std::move(config));
}

void startAudio(engine::Engine& e) {
    // With RecordingAudio in place the cast gives null and there is nothing to start.
    if (auto* deferred = dynamic_cast<engine::DeferredAudio*>(&e.audio())) deferred->start();
}

void finishAudio(engine::Engine& e) {
    // Called for the wait alone; the player it gives back is not needed here.
    if (auto* deferred = dynamic_cast<engine::DeferredAudio*>(&e.audio())) deferred->backend();
}

std::unique_ptr<engine::HostTransport> hostFor(engine::Engine& e, const Options& options) {
    using namespace engine;
    // An explicit --host outranks the mode: "--headless --host desktop" still simulates the host,
    // and "--host none" in the window only records.
    const bool desktop = options.host == "desktop" || (options.host.empty() && !options.headless);
    if (!desktop) return std::make_unique<RecordingHost>();
    DesktopHostConfig config = desktopHostConfig(e.settings());
    auto host = std::make_unique<DesktopHost>(e.scheduler(), config, &e.service<DesktopNotices>());
    host->savePhotosFrom(e.files().writablePath(kDesktopPhotoFile));
    log("host: desktop simulation (banner %d px after %g s, interstitial %g s)", config.bannerHeight,
        config.bannerDelay, config.interstitialSeconds);
    return host;
}

}  // namespace sparkle
