#pragma once
// What every HTTP client and downloader backend shares about a transfer: which URLs it takes,
// and how a download unit's end is reported on the game's thread.

#include <string>
#include <string_view>

#include "engine/net/Downloader.h"

namespace engine {

class Trace;

// Whether `url` starts with http:// or https:// (in any case): the only schemes fetched.
bool isHttpUrl(std::string_view url);

// A download unit's final report, on the game's thread: a failure is logged, "download_done"
// is traced (when there is a trace) and the batch's callback for the outcome is called.
void reportDownloadDone(const DownloadCallbacks& callbacks, const std::string& batchId, const DownloadUnit& unit,
                        const std::string& error, Trace* trace);

}  // namespace engine
