#pragma once
// Writes frames to PNG files on a worker thread. A file is written to a temporary name
// beside the target, flushed to disk and renamed into place, so readers never see half a
// file; a failed write leaves nothing behind. Only a regular file is ever replaced: a
// folder, device, FIFO, socket or link at the target makes the write fail. Completion (and
// the log line of a failure) runs on the main thread through the task queue, at the first
// frame after the write finished.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/render/Image.h"

namespace engine {

class TaskQueue;

class CaptureWriter {
public:
    using Completion = std::function<void(bool succeeded, const std::string& path)>;
    // Writes one frame to one full path; true on success, else false with the reason. Runs on
    // the worker thread.
    using FileWriter = std::function<bool(const Image& frame, const std::string& path, std::string* error)>;

    // `write` puts the files on disk (writePngFile unless given: tests hand in one that fails
    // as a full disk or read-only storage does).
    explicit CaptureWriter(TaskQueue& mainThread, FileWriter write = {});
    // Finishes the writes already asked for (their completions are still posted).
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // Copies `frame` and writes it to `path` (a full path) in the background; `done`
    // receives the outcome and the path on the main thread.
    void save(const Image& frame, std::string path, Completion done);
    // The same for a frame shared with the caller (kept, not copied, until written).
    void save(std::shared_ptr<const Image> frame, std::string path, Completion done);

    // Writes synchronously; true on success. Used by the worker, and by tools.
    static bool writePngFile(const Image& frame, const std::string& path, std::string* error = nullptr);
    // The same for a picture that is test output (a script's shot): the quickest lossless
    // packing, still put in place whole by a rename, but not flushed to the disk.
    static bool writeTestShot(const Image& frame, const std::string& path, std::string* error = nullptr);

    // Blocks until every queued write has finished (tests, shutdown).
    void waitIdle();

private:
    struct Job {
        std::shared_ptr<const Image> frame;
        std::string path;
        Completion done;
    };
    void run();
    static bool writePng(const Image& frame, const std::string& path, std::string* error, PngPacking packing,
                         bool durable);

    TaskQueue& mainThread_;
    FileWriter write_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace engine
