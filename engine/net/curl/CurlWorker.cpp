/*
 * Drives many libcurl transfers from one worker thread and provides the service base the clients
 * build on. Other threads put transfers into lists guarded by a mutex and wake the worker, which
 * takes the lists over, starts the transfers and finishes or abandons them; the set of active
 * transfers is local to the worker and needs no lock. Abandoning is a handshake of two counters,
 * one for requests and one for what the worker has done. The generation number in the shared state
 * covers results that have already been posted.
 */
#include "engine/net/curl/CurlWorker.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "engine/core/Log.h"

namespace engine::curlnet {

CurlTransfer::CurlTransfer() : easy_(curl_easy_init()) {
    // libcurl keeps this pointer and writes error details into the member, so the transfer must
    // stay at one address while the handle lives.
    if (easy_) curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
}

CurlTransfer::~CurlTransfer() {
    // The count drops when the transfer is destroyed, which covers finishing, abandoning and a
    // failed start alike.
    if (live_) live_->fetch_sub(1);
    if (easy_) curl_easy_cleanup(easy_);
}

CurlWorker::CurlWorker(std::string name) : name_(std::move(name)) {
    ensureGlobalInit();
    multi_ = curl_multi_init();
    if (!multi_) engine::log("%s: cannot create the transfer engine; every request will fail", name_.c_str());
    // Started last, because run() uses the name and the multi handle at once.
    thread_ = std::thread([this] { run(); });
}

CurlWorker::~CurlWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake();
    // The worker removes its active handles before it leaves the loop, so the multi handle is
    // cleaned up only after the join.
    thread_.join();
    if (multi_) curl_multi_cleanup(multi_);
}

void CurlWorker::wake() {
    if (multi_) curl_multi_wakeup(multi_);
}

void CurlWorker::submit(std::unique_ptr<CurlTransfer> transfer) {
    // Counted before the transfer is published: the worker may finish and destroy it immediately,
    // which would otherwise take the count below zero.
    live_->fetch_add(1);
    transfer->live_ = live_;
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(transfer));
    }
    wake();
}

void CurlWorker::abandonAll() {
    std::unique_lock lock(mutex_);
    // Moving the waiting transfers to their own list separates them from those submitted after
    // this call, which are still to run.
    for (auto& transfer : incoming_) toAbandon_.push_back(std::move(transfer));
    incoming_.clear();
    const std::uint64_t target = ++abandonRequested_;
    lock.unlock();
    wake();
    lock.lock();
    // The worker never blocks for long (libcurl runs non-blocking and the poll is woken), so
    // this returns at once in practice; the bound only keeps a broken worker from hanging us.
    if (!acknowledged_.wait_for(lock, std::chrono::seconds(5), [&] { return abandonDone_ >= target; })) {
        engine::log("%s: worker did not let go of its transfers within 5 s", name_.c_str());
    }
}

void CurlWorker::run() {
    // Named for debuggers and profilers; the kernel keeps 15 characters.
    pthread_setname_np(pthread_self(), ("net-" + name_).substr(0, 15).c_str());
    std::unordered_map<CURL*, std::unique_ptr<CurlTransfer>> active;
    for (;;) {
        std::vector<std::unique_ptr<CurlTransfer>> fresh;
        std::vector<std::unique_ptr<CurlTransfer>> dropped;
        bool stopping = false;
        std::uint64_t abandonTarget = 0;
        bool abandoning = false;
        {
            std::lock_guard lock(mutex_);
            // Both lists and the counter are taken under one lock, so abandonTarget covers exactly
            // the transfers in hand.
            fresh.swap(incoming_);
            dropped.swap(toAbandon_);
            stopping = stop_;
            abandonTarget = abandonRequested_;
            abandoning = abandonTarget != abandonDone_;
        }
        if (abandoning || stopping) {
            for (auto& [easy, transfer] : active) {
                // A handle has to leave the multi handle before the transfer's destructor cleans
                // it up.
                if (multi_) curl_multi_remove_handle(multi_, easy);
                transfer->abandon();
            }
            // Destroyed before the acknowledgement, so these transfers no longer count as pending
            // when abandonAll() returns normally.
            active.clear();
            for (auto& transfer : dropped) transfer->abandon();
            dropped.clear();
            {
                std::lock_guard lock(mutex_);
                // Stores the number read at the top, not the current one: if request 4 arrives
                // while 3 is being served, 3 is recorded and the next round serves 4.
                abandonDone_ = abandonTarget;
            }
            acknowledged_.notify_all();
        }
        if (stopping) {
            for (auto& transfer : fresh) transfer->abandon();
            break;
        }

        for (auto& transfer : fresh) {
            if (!transfer->easy() || !multi_) {
                transfer->finish(CURLE_FAILED_INIT);
                continue;
            }
            // On false the transfer has already reported its own failure and is simply destroyed
            // with the list.
            if (!transfer->begin()) continue;
            CURLMcode added = curl_multi_add_handle(multi_, transfer->easy());
            if (added != CURLM_OK) {
                // begin() has run by now, so finish() is needed to report the failure and undo
                // what was set up.
                transfer->finish(CURLE_FAILED_INIT);
                continue;
            }
            CURL* easy = transfer->easy();
            active.emplace(easy, std::move(transfer));
        }

        if (!multi_) {
            // Nothing can run; sleep until someone submits, abandons or stops.
            std::unique_lock lock(mutex_);
            // Neither submit() nor the destructor signals this condition, so the 100 ms bound is
            // what gets new work or a stop noticed.
            acknowledged_.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }

        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            // Copy before removal: the message does not survive curl_multi_remove_handle.
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(multi_, easy);
            auto found = active.find(easy);
            if (found == active.end()) continue;
            // Taken out of the map first; the transfer is then destroyed at the end of this round,
            // after finish() has posted its result.
            std::unique_ptr<CurlTransfer> transfer = std::move(found->second);
            active.erase(found);
            transfer->finish(code);
        }
        // Sleeps until a socket is ready, a libcurl timer is due, wake() is called or 1000 ms
        // pass. A wake-up sent before the poll begins makes it return at once, so a submission in
        // between is not delayed.
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
}

// The time-out is read from config_ because the parameter has been moved from; config_ must
// therefore be declared before connectTimeout_.
CurlService::CurlService(TaskQueue& mainThread, NetConfig config, std::string workerName)
    : queue_(mainThread),
      config_(std::move(config)),
      connectTimeout_(config_.connectTimeout),
      state_(std::make_shared<ServiceState>()),
      worker_(std::make_unique<CurlWorker>(std::move(workerName))) {}

CurlService::~CurlService() {
    // Raised before the worker stops, so results it posts while ending are already out of date.
    state_->generation.fetch_add(1);
    worker_.reset();
}

void CurlService::abandonEverything() {
    // A result posted under generation 3 finds 4 when the main thread runs it and does nothing;
    // this covers transfers that finish just before the worker abandons the rest.
    state_->generation.fetch_add(1);
    worker_->abandonAll();
}

// A negative count would turn into a huge number when converted to size_t.
size_t CurlService::pendingTransfers() const { return static_cast<size_t>(std::max(0, worker_->pending())); }

void ensureGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK) engine::log("net: libcurl initialisation failed: %s", curl_easy_strerror(code));
    });
}

namespace {

// The hosts never reached through a proxy: whatever no_proxy names, plus loopback, so a
// proxy set in the environment cannot swallow requests to a local server.
const std::string& noProxyHosts() {
    // Built once, on first use; later changes to the environment are not seen.
    static const std::string hosts = [] {
        std::string list;
        for (const char* name : {"no_proxy", "NO_PROXY"}) {
            // An empty variable counts as unset, so NO_PROXY is still tried when no_proxy is
            // empty.
            if (const char* value = std::getenv(name); value && *value) {
                list = value;
                break;
            }
        }
        // libcurl takes "*" as every host only when it stands alone, so nothing may be appended to
        // it.
        if (list == "*") return list;
        if (!list.empty()) list += ",";
        return list + "127.0.0.1,localhost,::1";
    }();
    return hosts;
}

}  // namespace

void applyCommonOptions(CURL* easy, const NetConfig& config, double connectTimeout) {
    // Keeps libcurl from using signals for time-outs, which do not suit a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxyHosts().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // The clients check only the first URL; this holds redirects to the same schemes.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    if (connectTimeout > 0) {
        // Rounded up, because 0.0004 s would otherwise become 0 ms, which libcurl reads as its
        // default time-out. Zero or a negative value leaves that default as well.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(connectTimeout * 1000.0)));
    }
    if (config.stallFloor > 0 && config.stallSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, config.stallFloor);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, config.stallSeconds);
    }
    // Refuses an announced Content-Length over the limit before any of the body arrives; a body
    // whose size is not announced is held to the limit by the write callbacks.
    if (config.bodyLimit > 0) {
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(config.bodyLimit));
    }
    if (!config.userAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, config.userAgent.c_str());
}

std::string describeFailure(CURLcode code, const char* detail, bool bodyLimitHit, std::size_t bodyLimit) {
    // Tested first, because a write callback that stops at the limit shows up only as a general
    // write error.
    if (bodyLimitHit || code == CURLE_FILESIZE_EXCEEDED) {
        return "body larger than the limit of " + std::to_string(bodyLimit) + " bytes";
    }
    std::string reason = curl_easy_strerror(code);
    if (detail && *detail) {
        reason += " (";
        reason += detail;
        reason += ")";
    }
    return reason;
}

}  // namespace engine::curlnet
