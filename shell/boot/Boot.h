#pragma once
// The one way the game's engine is put together: the window, the headless runner and the
// Java host's library each fill a BootConfig with what differs between them (folders, the
// audio player, the URL opener, the host transport, the trace) and get the same services
// otherwise: the settings (environment, the front end's values, the settings file in the
// writable folder), the store, the HTTP client and the downloader, the seed and the window size.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Trace.h"
#include "engine/runtime/Engine.h"

namespace engine {
class HostTransport;
class Settings;
}  // namespace engine

class SparkleApplication;

namespace sparkle {

struct BootConfig {
    std::string assetRoot = ".";
    std::string writableDir;  // empty: the platform's default folder
    // On: the store is the database in the writable folder and the settings file there is
    // read. Off: an in-memory store and no settings file, so nothing outside is read or written.
    bool persistent = true;
    int width = 640, height = 960;
    // Reseeds the engine's random source; none keeps its default seed.
    std::optional<std::uint64_t> seed;
    // Settings given on the command line, by name; they win over every other source.
    std::vector<std::pair<std::string, std::string>> commandLineSettings;
    // Binds the front end's own settings (beside the game's host settings) before the file is read.
    std::function<void(engine::Settings&)> bindSettings;
    // Where the engine's trace goes (none: off unless captured).
    engine::Trace::Sink traceSink;
    // The audio player and the URL opener; left empty, sounds and links are recorded only.
    std::function<std::unique_ptr<engine::Audio>(engine::Engine&)> makeAudio;
    std::function<std::unique_ptr<engine::UrlOpener>(engine::Engine&)> makeUrlOpener;
    // The host transport, installed once the engine is up; left empty, host messages are recorded.
    std::function<std::unique_ptr<engine::HostTransport>(engine::Engine&)> makeHost;
    // The HTTP client and the downloader; left empty, the libcurl ones.
    std::function<std::unique_ptr<engine::HttpClient>(engine::Engine&)> makeHttpClient;
    std::function<std::unique_ptr<engine::Downloader>(engine::Engine&)> makeDownloader;
};

// The engine for this configuration, its host transport installed.
std::unique_ptr<engine::Engine> boot(BootConfig config);
// Texts the host transport receives go to the application from now on.
void connectHost(engine::Engine& engine, SparkleApplication& app);

}  // namespace sparkle
