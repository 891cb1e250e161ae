#pragma once
// The file downloader on libcurl. Each unit is written to a temporary file beside its
// destination, named "<file>.partial-<pid>-<n>", flushed to disk and renamed into place only
// after a complete answer with status 200; on any failure the temporary file is removed.
// Temporary files left by a killed process are removed when a later download of the same
// destination starts, once they are older than a minute.

#include <memory>
#include <string>
#include <string_view>

#include "engine/net/Downloader.h"
#include "engine/net/NetConfig.h"
#include "engine/net/PartialFile.h"

namespace engine {

class TaskQueue;

// A downloader whose reports are posted to `mainThread`, which must outlive it.
// download(), setConnectTimeout() and shutdown() are called on the main thread.
std::unique_ptr<Downloader> makeCurlDownloader(TaskQueue& mainThread, NetConfig config = {});

}  // namespace engine
