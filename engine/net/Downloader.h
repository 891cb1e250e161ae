#pragma once
// Batches of file downloads into the writable directory. Each unit is written to a temporary
// file beside its destination and renamed into place only when complete.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Trace.h"

namespace engine {

struct DownloadUnit {
    std::string url;
    std::string destination;  // full path, inside the writable directory
    std::string id;
    // Largest file accepted, in bytes, when it is below the downloader's own limit (0: that
    // limit). A longer one fails the unit and leaves no file.
    std::size_t maxBytes = 0;
};

struct DownloadCallbacks {
    // All run on the main thread.
    std::function<void(const DownloadUnit& unit, const std::string& batchId)> onSuccess;
    std::function<void(const DownloadUnit& unit, const std::string& batchId, const std::string& error)> onError;
    std::function<void(const DownloadUnit& unit, const std::string& batchId, double received, double expected)>
        onProgress;
};

class Downloader : public Traced {
public:
    virtual ~Downloader() = default;
    virtual void download(std::vector<DownloadUnit> units, std::string batchId, DownloadCallbacks callbacks) = 0;
    virtual void setConnectTimeout(double seconds) = 0;
    // Abandons pending downloads: their callbacks never run, and no partial file stays behind.
    virtual void shutdown() = 0;
    // Units started whose report has not been queued for the main thread yet.
    virtual size_t pendingRequests() const { return 0; }
};

}  // namespace engine
