#pragma once
// Decodes sound files on a worker thread of its own and keeps the clips by path within a
// memory budget, so that the game's thread never waits for a decode: it asks for a clip and
// gets it at once when it is there, or learns that it is on its way (the worker calls `done`
// when it is) or that the file cannot be decoded. Requests are decoded in order; an urgent one
// (a sound asked to play now) goes ahead of those only preloaded.
//
// Threads: request(), purge() and the counters may be called from any thread; `done` runs on
// the worker, outside the loader's lock. Decode failures are kept for takeFailures(), so that
// the game's thread logs them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/media/mixer/ClipCache.h"
#include "engine/media/mixer/SoundClip.h"

namespace engine {

class SoundLoader {
public:
    // Decodes the file at `path` into a clip at `sampleRate`; nullptr with `error` set when it cannot.
    using Decoder = std::function<ClipPtr(const std::string& path, int sampleRate, std::string& error)>;
    // A decode has finished: `clip` is null when the file could not be decoded.
    using Done = std::function<void(const std::string& path, const ClipPtr& clip)>;

    enum class State { Ready, Pending, Failed };

    SoundLoader(int sampleRate, size_t cacheBytes, Decoder decode, Done done);
    // stop().
    ~SoundLoader();
    SoundLoader(const SoundLoader&) = delete;
    SoundLoader& operator=(const SoundLoader&) = delete;

    // The clip of `path` in `clip` when it is decoded (Ready, now the most recently used);
    // otherwise queues it unless it is queued already (Pending), or says it cannot be decoded
    // (Failed: the file is not tried again until purge()).
    State request(const std::string& path, bool urgent, ClipPtr* clip = nullptr);
    // Drops every clip kept and forgets the failures, so that the files are read again when
    // asked for; clips still playing stay alive in their voices. Returns the bytes dropped.
    size_t purge();
    // Ends the worker once the decode under way is done; what is still queued is dropped.
    void stop();
    // Waits until nothing is queued or being decoded (tests and benchmarks).
    void waitIdle();
    // The decode failures since the last call: path and reason.
    std::vector<std::pair<std::string, std::string>> takeFailures();

    size_t cachedCount() const;
    size_t cachedBytes() const;
    int sampleRate() const { return sampleRate_; }

private:
    void run();

    const int sampleRate_;
    Decoder decode_;
    Done done_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    ClipCache cache_;
    std::deque<std::string> queue_;
    std::set<std::string, std::less<>> queued_;  // queued or being decoded
    std::set<std::string, std::less<>> failed_;
    std::vector<std::pair<std::string, std::string>> failures_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace engine
