#pragma once
// Writes the script's screenshots as PNG files on a worker thread, so the frames go on while
// a picture is encoded. Each outcome is kept with its script line; the caller collects them
// when the script ends, so the trace and the exit status do not depend on the machine's speed.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/Image.h"

namespace sparkle {

class ShotWriter {
public:
    struct Failure {
        int line = 0;
        std::string file;
        std::string why;
    };

    // At most `maxQueued` frames wait in memory; a further shot waits for room.
    explicit ShotWriter(size_t maxQueued = 4);
    // Finishes the shots already asked for.
    ~ShotWriter();
    ShotWriter(const ShotWriter&) = delete;
    ShotWriter& operator=(const ShotWriter&) = delete;

    // Copies `frame` and writes it to `file` in the background.
    void write(int line, const engine::Image& frame, std::string file);
    // Waits for every shot asked for; returns the failures so far in script order and forgets them.
    std::vector<Failure> finish();

private:
    struct Job {
        int line;
        engine::Image frame;
        std::string file;
    };
    void run();

    const size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::vector<Failure> failures_;
    std::vector<std::vector<uint8_t>> spare_;  // pixel buffers of finished shots
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace sparkle
