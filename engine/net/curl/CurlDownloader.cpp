/*
 * Downloads batches of files with libcurl on a worker thread and reports to the main thread
 * through its task queue. download() checks each unit and hands the good ones to the worker, which
 * calls begin() and then finish() or abandon() on the transfer; body bytes go straight into its
 * temporary file. Reports carry the generation number that was current when the batch started.
 * Shutting down raises that number, so reports already queued find a mismatch and do nothing.
 */
#include "engine/net/curl/CurlDownloader.h"

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/net/Transfers.h"
#include "engine/net/curl/CurlWorker.h"
#include "engine/core/TaskQueue.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// The shortest gap between two progress reports of one unit, which keeps a fast transfer from
// flooding the main thread's queue.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

using curlnet::ServiceState;

// One batch's identity and callbacks, shared by its units.
struct Batch {
    std::string id;
    DownloadCallbacks callbacks;
};

// Posts a unit's final report; it runs only if the downloader was not shut down meanwhile.
void postReport(TaskQueue& queue, const std::shared_ptr<ServiceState>& state, std::uint64_t generation,
                const std::shared_ptr<const Batch>& batch, DownloadUnit unit, std::string error) {
    // The closure holds its own references to the state and the batch, so it can still run after
    // the downloader and the transfer are gone.
    queue.post([state, generation, batch, unit = std::move(unit), error = std::move(error)] {
        if (state->generation.load() != generation) return;
        reportDownloadDone(batch->callbacks, batch->id, unit, error, state->trace);
    });
}

// One unit's transfer. The worker thread drives it once submitted, and it touches the main thread
// only by posting closures to the queue.
class DownloadTransfer final : public curlnet::CurlTransfer {
public:
    DownloadTransfer(TaskQueue& queue, std::shared_ptr<ServiceState> state, std::uint64_t generation,
                     NetConfig config, double connectTimeout, std::shared_ptr<const Batch> batch, DownloadUnit unit)
        : queue_(queue),
          state_(std::move(state)),
          generation_(generation),
          config_(std::move(config)),
          connectTimeout_(connectTimeout),
          batch_(std::move(batch)),
          unit_(std::move(unit)) {}

    // Returning false tells the worker to drop the transfer without calling finish(), so the
    // failure has to be reported here.
    bool begin() override {
        std::string reason;
        if (!file_.create(unit_.destination, &reason)) {
            report(std::move(reason));
            return false;
        }
        CURL* handle = easy();
        curlnet::applyCommonOptions(handle, config_, connectTimeout_);
        curl_easy_setopt(handle, CURLOPT_URL, unit_.url.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DownloadTransfer::onBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
        // libcurl calls the progress function only when NOPROGRESS is 0, so a batch without a
        // progress callback skips that work altogether.
        if (batch_->callbacks.onProgress) {
            curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &DownloadTransfer::onProgress);
            curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
            curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        }
        return true;
    }

    // Also called with an error code when begin() never ran; then there is no temporary file and
    // discarding does nothing.
    void finish(CURLcode code) override {
        std::string error;
        if (code != CURLE_OK) {
            // A failed disk write reaches this point as a general libcurl write error, so the text
            // saved by onBody() is preferred as the real cause.
            error = writeError_.empty() ? curlnet::describeFailure(code, errorDetail(), limitHit_, config_.bodyLimit)
                                        : writeError_;
        } else {
            long status = 0;
            curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &status);
            // The body of any other answer, such as a 404 page, has been written to the temporary
            // file by now and is discarded below.
            if (status != 200) error = "HTTP status " + std::to_string(status);
        }
        if (error.empty()) error = commit();
        // The temporary file is removed before the report is posted, so an error callback does not
        // find it on disk.
        if (!error.empty()) discardTemporary();
        report(std::move(error));
    }

    void abandon() override { discardTemporary(); }

private:
    std::string commit() { return file_.commit(); }

    void discardTemporary() { file_.discard(); }

    void report(std::string error) { postReport(queue_, state_, generation_, batch_, unit_, std::move(error)); }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<DownloadTransfer*>(user);
        const size_t bytes = size * count;
        // The limit itself is allowed: with a limit of 1000 and 900 bytes received, a block of 100
        // passes and a block of 200 ends the transfer.
        if (self->config_.bodyLimit > 0 && self->received_ + bytes > self->config_.bodyLimit) {
            self->limitHit_ = true;
            return CURL_WRITEFUNC_ERROR;
        }
        if (!self->file_.write(data, bytes, &self->writeError_)) return CURL_WRITEFUNC_ERROR;
        self->received_ += bytes;
        return bytes;
    }

    static int onProgress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
        auto* self = static_cast<DownloadTransfer*>(user);
        const auto now = std::chrono::steady_clock::now();
        // Calls without new bytes are ignored, so the callback does not see zero or the same count
        // twice in a row.
        if (received <= 0 || received == self->lastProgress_) return 0;
        // lastProgress_ starts at -1, so the first bytes are reported at once. After a report at 0
        // ms, a call at 100 ms is skipped and one at 260 ms goes through. The last bytes may
        // therefore arrive without a progress report of their own.
        if (self->lastProgress_ >= 0 && now - self->lastProgressTime_ < kProgressInterval) return 0;
        self->lastProgress_ = received;
        self->lastProgressTime_ = now;
        // Everything is copied into the closure, because the transfer may be destroyed before the
        // main thread reaches it. The total is 0 while the size is unknown.
        self->queue_.post([state = self->state_, generation = self->generation_, batch = self->batch_,
                           unit = self->unit_, got = static_cast<double>(received),
                           total = static_cast<double>(expected)] {
            if (state->generation.load() != generation) return;
            if (batch->callbacks.onProgress) batch->callbacks.onProgress(unit, batch->id, got, total);
        });
        return 0;
    }

    TaskQueue& queue_;
    std::shared_ptr<ServiceState> state_;
    std::uint64_t generation_;
    // This transfer's own copy, with the unit's limit already applied, so the worker thread shares
    // no settings with the main thread.
    const NetConfig config_;
    double connectTimeout_;
    std::shared_ptr<const Batch> batch_;
    DownloadUnit unit_;
    PartialFile file_;
    size_t received_ = 0;
    bool limitHit_ = false;
    std::string writeError_;
    curl_off_t lastProgress_ = -1;
    std::chrono::steady_clock::time_point lastProgressTime_{};
};

class CurlDownloader final : public Downloader, private curlnet::CurlService {
public:
    CurlDownloader(TaskQueue& mainThread, NetConfig config)
        : CurlService(mainThread, std::move(config), "download") {}

    void download(std::vector<DownloadUnit> units, std::string batchId, DownloadCallbacks callbacks) override {
        // Units finish independently, so they share ownership of the batch and the last one to go
        // frees the callbacks.
        auto batch = std::make_shared<Batch>(Batch{std::move(batchId), std::move(callbacks)});
        const std::uint64_t generation = state_->generation.load();
        state_->trace = trace();
        for (auto& unit : units) {
            emitTrace(TraceEvent("download").str("url", unit.url).str("file", unit.destination));
            // A refusal is posted like any other report, so no callback runs inside download(),
            // and the remaining units still go ahead.
            if (!isHttpUrl(unit.url)) {
                postReport(queue_, state_, generation, batch, std::move(unit),
                           "refused: only http and https URLs are fetched");
                continue;
            }
            // A path ending in a slash has no file name and is refused as well.
            if (unit.destination.empty() || fs::path(unit.destination).filename().empty()) {
                postReport(queue_, state_, generation, batch, std::move(unit), "no destination file given");
                continue;
            }
            NetConfig config = config_;
            // A unit can only tighten the limit: with 16 MiB configured, 1 MiB applies but 32 MiB
            // leaves 16 MiB. If the configured limit is 0, meaning none, the unit's value is used
            // as it is.
            if (unit.maxBytes > 0 && (config.bodyLimit == 0 || unit.maxBytes < config.bodyLimit))
                config.bodyLimit = unit.maxBytes;
            worker_->submit(std::make_unique<DownloadTransfer>(queue_, state_, generation, std::move(config),
                                                               connectTimeout_, batch, std::move(unit)));
        }
    }

    void setConnectTimeout(double seconds) override { setTimeout(seconds); }
    void shutdown() override { abandonEverything(); }
    size_t pendingRequests() const override { return pendingTransfers(); }
};

}  // namespace

std::unique_ptr<Downloader> makeCurlDownloader(TaskQueue& mainThread, NetConfig config) {
    return std::make_unique<CurlDownloader>(mainThread, std::move(config));
}

}  // namespace engine
