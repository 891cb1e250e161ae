#pragma once
// The libcurl machinery shared by the HTTP client and the downloader: one worker thread that
// drives a multi handle, and the options and checks every transfer shares. Internal to the
// curl backend; nothing outside engine/net/curl includes this.

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/net/NetConfig.h"
#include "engine/core/TaskQueue.h"

namespace engine {
class Trace;
}

namespace engine::curlnet {

// One transfer handed to the worker, which owns it from submit() until it finishes or is
// abandoned. Every virtual runs on the worker thread.
class CurlTransfer {
public:
    CurlTransfer();
    virtual ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* easy() const { return easy_; }
    // libcurl's last message for this transfer (set as its error buffer).
    const char* errorDetail() const { return errorBuffer_; }

    // Sets the transfer up just before it is added; false when it cannot start, in which case
    // it has already reported why.
    virtual bool begin() = 0;
    // The transfer ended (successfully or not) with `code`.
    virtual void finish(CURLcode code) = 0;
    // The transfer is dropped unfinished; it must not report anything.
    virtual void abandon() {}

private:
    friend class CurlWorker;
    CURL* easy_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    // The worker's count of transfers still alive; this one leaves it when destroyed, after
    // its report (if any) has been posted.
    std::shared_ptr<std::atomic<int>> live_;
};

class CurlWorker {
public:
    explicit CurlWorker(std::string name);
    // Abandons every transfer and joins the thread; quick even when a server hangs.
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    // Queues a transfer for the worker. Thread-safe.
    void submit(std::unique_ptr<CurlTransfer> transfer);
    // Drops every transfer submitted so far and returns once the worker has let go of them.
    void abandonAll();
    // Transfers submitted whose report has not been posted yet (nor dropped). Thread-safe.
    int pending() const { return live_->load(); }

private:
    void run();
    void wake();

    std::string name_;
    std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::condition_variable acknowledged_;
    std::vector<std::unique_ptr<CurlTransfer>> incoming_;
    std::vector<std::unique_ptr<CurlTransfer>> toAbandon_;
    std::uint64_t abandonRequested_ = 0;
    std::uint64_t abandonDone_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

// What the posted reports of a client share with it. It outlives the client, so a report that
// runs after the client is gone only reads the generation and returns; bumping the generation
// cancels every report already posted.
struct ServiceState {
    std::atomic<std::uint64_t> generation{0};
    // The trace the service writes to; set and read on the main thread only.
    Trace* trace = nullptr;
};

// The part the HTTP client and the downloader have in common: the main-thread queue, the
// configuration, the connect time-out for new transfers, the generation and the worker.
class CurlService {
protected:
    CurlService(TaskQueue& mainThread, NetConfig config, std::string workerName);
    // Cancels posted reports and joins the worker.
    ~CurlService();
    void setTimeout(double seconds) {
        if (seconds > 0) connectTimeout_ = seconds;
    }
    // Cancels posted reports and drops every transfer.
    void abandonEverything();
    size_t pendingTransfers() const;

    TaskQueue& queue_;
    const NetConfig config_;
    double connectTimeout_;
    std::shared_ptr<ServiceState> state_;
    std::unique_ptr<CurlWorker> worker_;
};

// Initialises libcurl once per process.
void ensureGlobalInit();
// Options every transfer shares: only http and https (also on redirects), no signals,
// connect time-out, stall floor, announced-size limit, user agent.
void applyCommonOptions(CURL* easy, const NetConfig& config, double connectTimeout);
// A readable reason for a failed transfer; `bodyLimitHit` marks a refusal by our write callback.
std::string describeFailure(CURLcode code, const char* detail, bool bodyLimitHit, std::size_t bodyLimit);

}  // namespace engine::curlnet
