/*
 * Passes each URL to the trace and then to the log.
 */
#include "engine/platform/null/LoggingUrlOpener.h"

#include "engine/core/Log.h"

namespace engine {

void LoggingUrlOpener::open(std::string_view url) {
    traceUrlOpened(url);
    // A string_view need not end in a null character, so the length is given explicitly.
    log("open url: %.*s", static_cast<int>(url.size()), url.data());
}

}  // namespace engine
