/*
 * Answers requests without a network by posting a failure to the task queue, so callers get their
 * callback later and not from inside the call. Each posted task holds a shared flag that
 * shutdown() and the destructor clear, and a task that finds it false returns without touching the
 * trace or the callback.
 */
#include "engine/net/offline/Offline.h"

#include "engine/core/TaskQueue.h"
#include "engine/core/Trace.h"

namespace engine {

OfflineHttpClient::OfflineHttpClient(TaskQueue& queue)
    : queue_(queue), alive_(std::make_shared<bool>(true)) {}

OfflineHttpClient::~OfflineHttpClient() { *alive_ = false; }

void OfflineHttpClient::get(std::string_view url, std::string_view tag, Completion done) {
    HttpResponse r;
    r.url = url;
    r.tag = tag;
    r.error = "no network configured";
    emitTrace(TraceEvent("http").str("url", url).str("tag", tag));
    queue_.post([alive = alive_, trace = trace(), r, done = std::move(done)] {
        if (!*alive) return;
        if (trace) trace->emit(TraceEvent("http_done").str("url", r.url).integer("status", 0));
        if (done) done(r);
    });
}

void OfflineHttpClient::shutdown() {
    *alive_ = false;
    // Posted tasks keep the old flag, now false, while requests made from here on share a new one
    // and complete normally.
    alive_ = std::make_shared<bool>(true);
}

OfflineDownloader::OfflineDownloader(TaskQueue& queue)
    : queue_(queue), alive_(std::make_shared<bool>(true)) {}

OfflineDownloader::~OfflineDownloader() { *alive_ = false; }

void OfflineDownloader::download(std::vector<DownloadUnit> units, std::string batchId, DownloadCallbacks cb) {
    for (auto& u : units) {
        emitTrace(TraceEvent("download").str("url", u.url).str("file", u.destination));
        // The task holds its own copies because `units` is gone once download() returns.
        queue_.post([alive = alive_, trace = trace(), u, batchId, cb] {
            if (!*alive) return;
            if (trace) trace->emit(TraceEvent("download_done").str("url", u.url).str("file", u.destination).boolean("ok", false));
            if (cb.onError) cb.onError(u, batchId, "no network configured");
        });
    }
}

void OfflineDownloader::shutdown() {
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
}

}  // namespace engine
