#pragma once
// The window's and the headless runner's configuration of the boot function (shell/boot).

#include <memory>

#include "engine/runtime/Engine.h"
#include "shell/Options.h"
#include "shell/boot/Boot.h"

namespace sparkle {

// The engine for these options: store, audio, URL opener, HTTP and downloads, settings;
// its trace (and the log while it lives) goes to `traceSink` when one is given.
std::unique_ptr<engine::Engine> bootEngine(const Options& options, const std::string& programPath,
                                           engine::Trace::Sink traceSink = {});
// The host transport for these options: --host none (the headless default) only records
// host messages; --host desktop (the window's default) simulates the host's ads.
std::unique_ptr<engine::HostTransport> hostFor(engine::Engine& engine, const Options& options);
// The asset root for these options (the generated pack beside the program by default).
std::string assetRootFor(const Options& options, const std::string& programPath);

}  // namespace sparkle
