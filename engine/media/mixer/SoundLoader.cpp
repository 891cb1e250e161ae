/*
 * Serves requests for decoded clips from a cache and passes the misses to one worker thread
 * through a queue. request() looks in the cache, then the failures, then the paths under way, and
 * queues a path only when none of them has it. run() takes paths from the front, decodes them
 * unlocked, stores the clip or the failure and then calls `done_`. One mutex guards this shared
 * state; `wake_` signals work or stopping to the worker, and `idle_` signals waitIdle().
 */
#include "engine/media/mixer/SoundLoader.h"

#include <algorithm>

namespace engine {

SoundLoader::SoundLoader(int sampleRate, size_t cacheBytes, Decoder decode, Done done)
    : sampleRate_(sampleRate), decode_(std::move(decode)), done_(std::move(done)), cache_(cacheBytes) {
    // Started in the body, once the members that run() uses are all constructed.
    worker_ = std::thread([this] { run(); });
}

SoundLoader::~SoundLoader() { stop(); }

// Joins the worker, so it must be called from another thread, not from `done_`. A second call
// finds nothing to join.
void SoundLoader::stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    idle_.notify_all();
}

SoundLoader::State SoundLoader::request(const std::string& path, bool urgent, ClipPtr* clip) {
    std::lock_guard<std::mutex> guard(lock_);
    if (ClipPtr found = cache_.find(path)) {
        if (clip) *clip = std::move(found);
        return State::Ready;
    }
    if (failed_.count(path)) return State::Failed;
    // `queued_` still holds a path after it leaves `queue_` for decoding, so a repeated request
    // does not decode it twice.
    if (queued_.count(path)) {
        // Asked to play now: ahead of what was only preloaded (unless it is being decoded).
        if (urgent) {
            auto it = std::find(queue_.begin(), queue_.end(), path);
            if (it != queue_.end() && it != queue_.begin()) {
                queue_.erase(it);
                queue_.push_front(path);
            }
        }
        return State::Pending;
    }
    if (stopping_) return State::Failed;
    queued_.insert(path);
    if (urgent)
        queue_.push_front(path);
    else
        queue_.push_back(path);
    wake_.notify_one();
    return State::Pending;
}

size_t SoundLoader::purge() {
    std::lock_guard<std::mutex> guard(lock_);
    const size_t bytes = cache_.bytes();
    cache_.clear();
    failed_.clear();
    return bytes;
}

void SoundLoader::waitIdle() {
    std::unique_lock<std::mutex> guard(lock_);
    idle_.wait(guard, [this] { return (queue_.empty() && !busy_) || stopping_; });
}

std::vector<std::pair<std::string, std::string>> SoundLoader::takeFailures() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(failures_, {});
}

size_t SoundLoader::cachedCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cache_.count();
}

size_t SoundLoader::cachedBytes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cache_.bytes();
}

void SoundLoader::run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        std::string path = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        guard.unlock();

        std::string error;
        ClipPtr clip = decode_(path, sampleRate_, error);

        guard.lock();
        // Erased under the same lock that stores the result, so no request() can slip in between
        // and queue the file again.
        queued_.erase(path);
        if (clip) {
            cache_.insert(path, clip);
        } else {
            failed_.insert(path);
            failures_.emplace_back(path, error);
        }
        guard.unlock();
        // Unlocked, so the callback may call request(). `busy_` is still true, which makes
        // waitIdle() wait for the callback too.
        if (done_) done_(path, clip);
        guard.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

}  // namespace engine
