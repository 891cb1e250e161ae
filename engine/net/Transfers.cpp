/*
 * Decides which URLs may be fetched and delivers the final outcome of a download unit, where an
 * empty error string means success.
 */
#include "engine/net/Transfers.h"

#include <cctype>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"

namespace engine {

bool isHttpUrl(std::string_view url) {
    auto hasScheme = [&](std::string_view scheme) {
        if (url.size() <= scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        }
        return true;
    };
    return hasScheme("http://") || hasScheme("https://");
}

void reportDownloadDone(const DownloadCallbacks& callbacks, const std::string& batchId, const DownloadUnit& unit,
                        const std::string& error, Trace* trace) {
    const bool ok = error.empty();
    if (!ok) engine::log("download: %s -> %s failed: %s", unit.url.c_str(), unit.destination.c_str(), error.c_str());
    // Traced before the callback runs, so events the callback emits come after this one.
    if (trace) trace->emit(TraceEvent("download_done").str("url", unit.url).str("file", unit.destination).boolean("ok", ok));
    if (ok) {
        if (callbacks.onSuccess) callbacks.onSuccess(unit, batchId);
    } else if (callbacks.onError) {
        callbacks.onError(unit, batchId, error);
    }
}

}  // namespace engine
