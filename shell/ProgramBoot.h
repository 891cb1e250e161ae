#pragma once
// The sparkle program's configuration of the boot function (shell/boot): what the window and
// the headless runner put into it from their command-line options.

#include <functional>
#include <memory>

#include "engine/runtime/Engine.h"
#include "shell/Options.h"
#include "shell/boot/Boot.h"

namespace sparkle {

// Opens the audio device's player; nullptr when there is none.
using AudioDeviceOpener = std::function<std::unique_ptr<engine::Audio>(engine::FileSystem& files)>;

// The engine for these options: store, audio, URL opener, HTTP and downloads, settings.
// Headless, or without `openDevice`, sounds are recorded, not played. Its trace (and the log
// while it lives) goes to `traceSink` when one is given.
std::unique_ptr<engine::Engine> bootEngine(const Options& options, const std::string& programPath,
                                           AudioDeviceOpener openDevice = nullptr,
                                           engine::Trace::Sink traceSink = {});
// Starts opening the audio device in the background (the window calls it once it is open,
// so the probe does not hold up the first frame); the first sound that needs it waits for it.
void startAudio(engine::Engine& engine);
// Waits for that opening to finish (before the window closes SDL's video).
void finishAudio(engine::Engine& engine);
// The host transport for these options: --host none (the headless default) only records
// host messages; --host desktop (the window's default) simulates the host's ads.
std::unique_ptr<engine::HostTransport> hostFor(engine::Engine& engine, const Options& options);
// The asset root for these options (the generated pack beside the program by default).
std::string assetRootFor(const Options& options, const std::string& programPath);

}  // namespace sparkle
