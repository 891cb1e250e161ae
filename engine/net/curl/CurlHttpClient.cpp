/*
 * Runs GET requests with libcurl on a worker thread and hands each result to the main thread as a
 * posted closure. A request becomes a transfer that owns its response; the worker starts it,
 * onBody() collects the body in memory, and finish() fills in the status or the error and posts
 * the completion. Each completion carries the generation current at the start of its request, and
 * shutdown raises that number to silence those still queued.
 */
#include "engine/net/curl/CurlHttpClient.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/net/Transfers.h"
#include "engine/net/curl/CurlWorker.h"
#include "engine/core/TaskQueue.h"

namespace engine {
namespace {

using curlnet::ServiceState;

// Posts a completion that runs only if its generation is still current when the main thread
// reaches it, so shutdown() also cancels completions the worker has already posted.
void postCompletion(TaskQueue& queue, const std::shared_ptr<ServiceState>& state, std::uint64_t generation,
                    HttpResponse response, HttpClient::Completion done) {
    // The closure owns the response and the callback, so it depends on neither the transfer nor
    // the client still being there.
    queue.post([state, generation, response = std::move(response), done = std::move(done)] {
        if (state->generation.load() != generation) return;
        // Only a missing answer is logged as a failure; a 404 has a status and passes through as
        // an ordinary response.
        if (response.status == 0) {
            engine::log("http: GET %s failed: %s", response.url.c_str(), response.error.c_str());
        }
        if (state->trace) state->trace->emit(TraceEvent("http_done").str("url", response.url).integer("status", response.status));
        if (done) done(response);
    });
}

// One request in flight. It is built on the main thread, then belongs to the worker, which
// destroys it after finish() has posted the result.
class HttpTransfer final : public curlnet::CurlTransfer {
public:
    HttpTransfer(TaskQueue& queue, std::shared_ptr<ServiceState> state, std::uint64_t generation,
                 const NetConfig& config, double connectTimeout, HttpResponse response, HttpClient::Completion done)
        : queue_(queue),
          state_(std::move(state)),
          generation_(generation),
          config_(config),
          connectTimeout_(connectTimeout),
          response_(std::move(response)),
          done_(std::move(done)) {}

    bool begin() override {
        CURL* handle = easy();
        curlnet::applyCommonOptions(handle, config_, connectTimeout_);
        curl_easy_setopt(handle, CURLOPT_URL, response_.url.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpTransfer::onBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
        return true;
    }

    // May be called without begin() when the transfer could not be set up; the code is then an
    // error, and that branch does not use the handle.
    void finish(CURLcode code) override {
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &status);
            response_.status = static_cast<int>(status);
            if (status == 0) response_.error = "no HTTP status in the answer";
        } else {
            response_.status = 0;
            // Part of the body may have arrived before the failure; it is dropped so a caller
            // cannot take it for a whole one.
            response_.body.clear();
            response_.error = curlnet::describeFailure(code, errorDetail(), limitHit_, config_.bodyLimit);
        }
        // Moves the response and the callback out, so finish() can deliver a result only once.
        postCompletion(queue_, state_, generation_, std::move(response_), std::move(done_));
    }

private:
    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<HttpTransfer*>(user);
        const size_t bytes = size * count;
        // Checked before appending, so the stored body never exceeds the limit: with a limit of
        // 1000 and 900 bytes held, 100 more fit and 101 end the transfer.
        if (self->config_.bodyLimit > 0 && self->response_.body.size() + bytes > self->config_.bodyLimit) {
            self->limitHit_ = true;
            return CURL_WRITEFUNC_ERROR;
        }
        self->response_.body.append(data, bytes);
        return bytes;
    }

    TaskQueue& queue_;
    std::shared_ptr<ServiceState> state_;
    std::uint64_t generation_;
    // A copy rather than a reference, since the settings passed in are a local of
    // getWithBodyLimit() that is gone when the worker reads them.
    const NetConfig config_;
    double connectTimeout_;
    HttpResponse response_;
    HttpClient::Completion done_;
    bool limitHit_ = false;
};

class CurlHttpClient final : public HttpClient, private curlnet::CurlService {
public:
    CurlHttpClient(TaskQueue& mainThread, NetConfig config) : CurlService(mainThread, std::move(config), "http") {}

    void get(std::string_view url, std::string_view tag, Completion done) override {
        // Zero asks for no limit of its own, so the client's limit applies.
        getWithBodyLimit(url, tag, 0, std::move(done));
    }

    void getWithBodyLimit(std::string_view url, std::string_view tag, std::size_t bodyLimit,
                          Completion done) override {
        // Refreshed on each request; completions read the trace from the shared state when they
        // run, not when they are posted.
        state_->trace = trace();
        emitTrace(TraceEvent("http").str("url", url).str("tag", tag));
        HttpResponse response;
        // The views may point at text the caller frees after this call, so the response keeps its
        // own strings.
        response.url = std::string(url);
        response.tag = std::string(tag);
        const std::uint64_t generation = state_->generation.load();
        if (!isHttpUrl(url)) {
            response.error = "refused: only http and https URLs are fetched";
            // Even a refusal goes through the queue, which keeps the promise that the callback
            // never runs inside this call.
            postCompletion(queue_, state_, generation, std::move(response), std::move(done));
            return;
        }
        NetConfig config = config_;
        // The smaller limit wins: 4096 against a configured 16 MiB gives 4096. With no configured
        // limit (0), the request's value applies.
        if (bodyLimit > 0 && (config.bodyLimit == 0 || bodyLimit < config.bodyLimit))
            config.bodyLimit = bodyLimit;
        // The time-out is passed by value, so a later setConnectTimeout() does not affect this
        // request.
        worker_->submit(std::make_unique<HttpTransfer>(queue_, state_, generation, config, connectTimeout_,
                                                       std::move(response), std::move(done)));
    }

    void setConnectTimeout(double seconds) override { setTimeout(seconds); }
    void shutdown() override { abandonEverything(); }
    size_t pendingRequests() const override { return pendingTransfers(); }
};

}  // namespace

std::unique_ptr<HttpClient> makeCurlHttpClient(TaskQueue& mainThread, NetConfig config) {
    return std::make_unique<CurlHttpClient>(mainThread, std::move(config));
}

}  // namespace engine
