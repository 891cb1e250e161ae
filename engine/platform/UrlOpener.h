#pragma once
// Opening a URL through the platform (store pages, the privacy page).

#include <string_view>

#include "engine/core/Trace.h"

namespace engine {

class UrlOpener : public Traced {
public:
    virtual ~UrlOpener() = default;
    // Emits a url trace event and hands the URL to the platform. No failure is reported.
    virtual void open(std::string_view url) = 0;

protected:
    // The url event every opener writes for every URL it is given.
    void traceUrlOpened(std::string_view url) const { emitTrace(TraceEvent("url").str("url", url)); }
};

}  // namespace engine
