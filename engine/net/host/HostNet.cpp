/*
 * Carries the engine's HTTP requests and downloads to a HostHttp and brings the outcomes back as
 * tasks on the main thread's queue. Both services enter a request in a shared State under its id
 * before starting it. The reply, on whatever thread the host uses, takes that entry out under the
 * State's mutex, judges the result and posts a report. A shutdown empties the same table, so a
 * request is settled either by its reply or by the shutdown, not by both. Reports carry the
 * generation read when the call was made and do nothing if it has changed by the time they run.
 */
#include "engine/net/host/HostNet.h"

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/TaskQueue.h"
#include "engine/core/Trace.h"
#include "engine/net/Transfers.h"
#include "engine/net/PartialFile.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// One counter for both services, so a client and a downloader sharing a host never give it the
// same id. fetch_add returns the old value, hence the + 1: the first id is 1.
std::atomic<std::uint64_t> gNextId{0};

std::string limitText(std::size_t limit) {
    return "body larger than the limit of " + std::to_string(limit) + " bytes";
}

// The smaller of the service's limit and a request's own (0 means none on either side).
std::size_t effectiveLimit(std::size_t configured, std::size_t own) {
    // With 1000 configured, an own limit of 200 gives 200 and one of 5000 gives 1000. With 0
    // configured, 200 gives 200. A request can tighten the service's limit but not lift it.
    if (own > 0 && (configured == 0 || own < configured)) return own;
    return configured;
}

// What a service shares with the replies it is waiting for. The replies hold it, so a reply
// that comes after the service is gone finds nothing pending and returns.
struct State {
    // Guards pending only. It is held through the whole judgement of a reply, not just the lookup.
    std::mutex mutex;
    // Requests waiting for their reply, by id; an entry leaves when its reply is taken or the
    // service shuts down, whichever comes first.
    std::map<std::uint64_t, std::shared_ptr<PartialFile>> pending;
    // Atomic because posted tasks compare it without taking the mutex.
    std::atomic<std::uint64_t> generation{0};
    Trace* trace = nullptr;  // main thread only
};

// The bookkeeping both services inherit privately: building requests, matching replies to them,
// and cancelling. Requests are started from the main thread, while replies touch only the State
// and what their callback captured, not the service object.
class HostService {
protected:
    HostService(TaskQueue& queue, std::shared_ptr<HostHttp> host, NetConfig config)
        : queue_(queue),
          host_(std::move(host)),
          config_(std::move(config)),
          connectTimeout_(config_.connectTimeout),
          state_(std::make_shared<State>()) {}
    ~HostService() { abandonEverything(); }

    HostRequest request(std::string url, std::size_t bodyLimit) const {
        HostRequest r;
        // A fresh id for each request; it is the key in pending and the name cancel() uses.
        r.id = gNextId.fetch_add(1) + 1;
        r.url = std::move(url);
        if (!config_.userAgent.empty()) r.headers.emplace_back("User-Agent", config_.userAgent);
        r.connectTimeout = connectTimeout_;
        r.stallFloor = config_.stallFloor;
        r.stallSeconds = config_.stallSeconds;
        r.bodyLimit = bodyLimit;
        return r;
    }

    // Registers the request as pending and hands it to the host.
    void send(const HostRequest& r, std::shared_ptr<PartialFile> file,
              std::function<void(HostReply, PartialFile*, const std::shared_ptr<State>&)> onReply) {
        {
            // Entered before start(), because a reply from another thread may arrive before
            // start() returns and would be dropped if it found no entry. The lock is released
            // again before the host is called.
            std::lock_guard lock(state_->mutex);
            state_->pending.emplace(r.id, std::move(file));
        }
        // The host may keep the callback for long, so it holds the State weakly and does not keep
        // it alive by itself.
        std::weak_ptr<State> weak = state_;
        const std::uint64_t id = r.id;
        host_->start(r, [weak, id, onReply = std::move(onReply)](HostReply reply) {
            // Declared before the lock, so the mutex is released before this reference, possibly
            // the last one, can destroy it.
            std::shared_ptr<State> state = weak.lock();
            if (!state) return;
            // The lock is held while the reply is judged, so shutdown() waits for a download
            // being renamed into place rather than racing it.
            std::lock_guard lock(state->mutex);
            auto found = state->pending.find(id);
            // No entry means that an earlier reply took it or that abandonEverything() swapped it
            // out.
            if (found == state->pending.end()) return;
            // Moving the file out keeps it alive while onReply uses the raw pointer, even though
            // the entry is erased first.
            std::shared_ptr<PartialFile> partial = std::move(found->second);
            state->pending.erase(found);
            // Runs with the mutex held, so onReply must not call pendingTransfers() or
            // abandonEverything(): both lock the same non-recursive mutex.
            onReply(std::move(reply), partial.get(), state);
        });
    }

    void setTimeout(double seconds) {
        if (seconds > 0) connectTimeout_ = seconds;
    }

    // Cancels posted reports and every request the host still runs; their files go.
    void abandonEverything() {
        // Silences reports already queued, and also the report of a reply being judged right now,
        // which carries the older generation. Nothing marks the service as closed: a later request
        // reads the new generation and works normally.
        state_->generation.fetch_add(1);
        std::map<std::uint64_t, std::shared_ptr<PartialFile>> dropped;
        {
            // Only the swap happens under the mutex. The host is called after it is released, so a
            // reply waiting on another thread can proceed and find nothing pending.
            std::lock_guard lock(state_->mutex);
            dropped.swap(state_->pending);
        }
        for (auto& [id, file] : dropped) {
            host_->cancel(id);
            // HTTP requests are entered with a null file; only downloads have one to remove.
            if (file) file->discard();
        }
    }

    // The entry is erased and its report posted under one hold of the mutex, so once the count has
    // dropped the report is already queued. Requests refused before send() are not counted.
    size_t pendingTransfers() const {
        std::lock_guard lock(state_->mutex);
        return state_->pending.size();
    }

    TaskQueue& queue_;
    std::shared_ptr<HostHttp> host_;
    const NetConfig config_;
    // Initialised from config_ rather than the constructor's parameter, which has been moved from
    // by then, so it must stay declared after config_.
    double connectTimeout_;
    std::shared_ptr<State> state_;
};

// Called on the main thread for refusals and on the host's thread for replies. The task shares
// ownership of the State, so the generation can still be read after the service is gone.
void postCompletion(TaskQueue& queue, const std::shared_ptr<State>& state, std::uint64_t generation,
                    HttpResponse response, HttpClient::Completion done) {
    queue.post([state, generation, response = std::move(response), done = std::move(done)] {
        // Comes first because after a shutdown neither the trace nor the callback may be touched.
        if (state->generation.load() != generation) return;
        // Status 0 stands for a request without a usable answer. An HTTP error such as 404 is not
        // logged here and reaches the caller with its status and body.
        if (response.status == 0) {
            engine::log("http: GET %s failed: %s", response.url.c_str(), response.error.c_str());
        }
        if (state->trace) state->trace->emit(TraceEvent("http_done").str("url", response.url).integer("status", response.status));
        if (done) done(response);
    });
}

class HostHttpClient final : public HttpClient, private HostService {
public:
    HostHttpClient(TaskQueue& queue, std::shared_ptr<HostHttp> host, NetConfig config)
        : HostService(queue, std::move(host), std::move(config)) {}

    void get(std::string_view url, std::string_view tag, Completion done) override {
        // An own limit of 0 leaves just the configured one.
        getWithBodyLimit(url, tag, 0, std::move(done));
    }

    void getWithBodyLimit(std::string_view url, std::string_view tag, std::size_t bodyLimit,
                          Completion done) override {
        // Refreshed on each call. A completion writes to the trace stored last, which may come
        // from a later request than its own.
        state_->trace = trace();
        emitTrace(TraceEvent("http").str("url", url).str("tag", tag));
        HttpResponse response;
        response.url = std::string(url);
        response.tag = std::string(tag);
        const std::uint64_t generation = state_->generation.load();
        if (!isHttpUrl(url)) {
            response.error = "refused: only http and https URLs are fetched";
            // Even a refusal goes through the queue, so the caller sees one order of events
            // whatever the outcome.
            postCompletion(queue_, state_, generation, std::move(response), std::move(done));
            return;
        }
        const std::size_t limit = effectiveLimit(config_.bodyLimit, bodyLimit);
        HostRequest r = request(response.url, limit);
        // The reply captures the queue's address rather than this, so it does not depend on the
        // service object.
        TaskQueue* queue = &queue_;
        send(r, nullptr,
             [queue, generation, limit, response = std::move(response), done = std::move(done)](
                 HostReply reply, PartialFile*, const std::shared_ptr<State>& state) mutable {
                 // The host's limit is checked again on what it handed back.
                 if (reply.limitHit || (limit > 0 && reply.body.size() > limit)) {
                     // Tested before the host's error, so an oversized body gets the same message
                     // whichever side noticed it. With a limit of 100, a body of 100 bytes passes
                     // and one of 101 fails.
                     response.error = limitText(limit);
                 } else if (!reply.error.empty()) {
                     response.error = std::move(reply.error);
                 } else if (reply.status <= 0) {
                     response.error = "no HTTP status in the answer";
                 } else {
                     // The one branch that sets a status; the failures above fill in an error
                     // instead.
                     response.status = reply.status;
                     response.body = std::move(reply.body);
                 }
                 postCompletion(*queue, state, generation, std::move(response), std::move(done));
             });
    }

    void setConnectTimeout(double seconds) override { setTimeout(seconds); }
    void shutdown() override { abandonEverything(); }
    size_t pendingRequests() const override { return pendingTransfers(); }
};

// Shared by the reports of one download() call, so the callbacks stay alive until the last of them
// has run or been dropped.
struct Batch {
    std::string id;
    DownloadCallbacks callbacks;
};

// An empty error reports a file that has landed; otherwise it holds the reason.
void postReport(TaskQueue& queue, const std::shared_ptr<State>& state, std::uint64_t generation,
                const std::shared_ptr<const Batch>& batch, DownloadUnit unit, std::string error) {
    queue.post([state, generation, batch, unit = std::move(unit), error = std::move(error)] {
        if (state->generation.load() != generation) return;
        reportDownloadDone(batch->callbacks, batch->id, unit, error, state->trace);
    });
}

// Whether what the host wrote is what it says it wrote, within the limit; the reason if not.
std::string checkWritten(const PartialFile& file, const HostReply& reply, std::size_t limit) {
    struct stat info {};
    // The size is taken from the file system, not from the host's word, and only a regular file
    // counts.
    if (::stat(file.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return "the host left no file at " + file.path();
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (limit > 0 && size > limit) return limitText(limit);
    // Catches a cut-off write: 500 bytes reported with 480 in the file is refused.
    if (size != reply.written) {
        return "the host reported " + std::to_string(reply.written) + " bytes but wrote " + std::to_string(size);
    }
    return {};
}

class HostDownloader final : public Downloader, private HostService {
public:
    HostDownloader(TaskQueue& queue, std::shared_ptr<HostHttp> host, NetConfig config)
        : HostService(queue, std::move(host), std::move(config)) {}

    void download(std::vector<DownloadUnit> units, std::string batchId, DownloadCallbacks callbacks) override {
        auto batch = std::make_shared<Batch>(Batch{std::move(batchId), std::move(callbacks)});
        // Read once, so a single shutdown cancels the reports of the whole batch.
        const std::uint64_t generation = state_->generation.load();
        state_->trace = trace();
        for (auto& unit : units) {
            emitTrace(TraceEvent("download").str("url", unit.url).str("file", unit.destination));
            if (!isHttpUrl(unit.url)) {
                // A refused unit gets its own report and the loop goes on, so one bad unit does
                // not stop the others.
                postReport(queue_, state_, generation, batch, std::move(unit),
                           "refused: only http and https URLs are fetched");
                continue;
            }
            // A destination ending in a slash, such as "saves/", has an empty filename and names
            // no file to write.
            if (unit.destination.empty() || fs::path(unit.destination).filename().empty()) {
                postReport(queue_, state_, generation, batch, std::move(unit), "no destination file given");
                continue;
            }
            auto file = std::make_shared<PartialFile>();
            std::string error;
            if (!file->create(unit.destination, &error)) {
                postReport(queue_, state_, generation, batch, std::move(unit), std::move(error));
                continue;
            }
            file->close();  // the host writes it by path
            const std::size_t limit = effectiveLimit(config_.bodyLimit, unit.maxBytes);
            HostRequest r = request(unit.url, limit);
            r.file = file->path();
            TaskQueue* queue = &queue_;
            // The pending entry owns the file from here on; the callback receives just a raw
            // pointer when the reply arrives.
            send(r, file,
                 [queue, generation, limit, batch, unit = std::move(unit)](
                     HostReply reply, PartialFile* partial, const std::shared_ptr<State>& state) mutable {
                     std::string why;
                     if (reply.limitHit) {
                         why = limitText(limit);
                     } else if (!reply.error.empty()) {
                         why = std::move(reply.error);
                     } else if (reply.status != 200) {
                         // Only 200 lands a file. The body of a 404, or a partial 206, must not
                         // replace the destination.
                         why = "HTTP status " + std::to_string(reply.status);
                     } else {
                         why = checkWritten(*partial, reply, limit);
                     }
                     // Reached with an empty reason only if every check passed. commit() returns
                     // its own reason on failure, which the next line treats like the others.
                     if (why.empty()) why = partial->commit();
                     if (!why.empty()) partial->discard();
                     // If a shutdown was waiting for the mutex, the file may have landed, yet this
                     // report is stale and will not reach the callbacks.
                     postReport(*queue, state, generation, batch, std::move(unit), std::move(why));
                 });
        }
    }

    void setConnectTimeout(double seconds) override { setTimeout(seconds); }
    void shutdown() override { abandonEverything(); }
    size_t pendingRequests() const override { return pendingTransfers(); }
};

}  // namespace

// Each service has its own State, so shutting down a client leaves a downloader on the same host
// running.
std::unique_ptr<HttpClient> makeHostHttpClient(TaskQueue& mainThread, std::shared_ptr<HostHttp> host,
                                               NetConfig config) {
    return std::make_unique<HostHttpClient>(mainThread, std::move(host), std::move(config));
}

std::unique_ptr<Downloader> makeHostDownloader(TaskQueue& mainThread, std::shared_ptr<HostHttp> host,
                                               NetConfig config) {
    return std::make_unique<HostDownloader>(mainThread, std::move(host), std::move(config));
}

}  // namespace engine
