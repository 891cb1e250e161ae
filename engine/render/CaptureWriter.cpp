/*
 * Saves images as PNG files without holding up the caller. save() queues a job and wakes the one
 * worker thread, which encodes and writes jobs in the order they were queued, then posts each
 * result to the main thread's task queue. The queue, the busy flag and the stop flag are shared
 * under one mutex. A picture is first written to a temporary file and then renamed over its
 * target, so a failed write leaves the old file as it was.
 */
#include "engine/render/CaptureWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/TaskQueue.h"
#include "engine/platform/OutputFile.h"

namespace engine {

namespace {

// write() may take only part of the data: if it accepts 4096 of 10000 bytes, the loop goes on with
// the remaining 5904. A call interrupted by a signal is simply repeated.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

bool CaptureWriter::writePngFile(const Image& frame, const std::string& path, std::string* error) {
    return writePng(frame, path, error, PngPacking::Small, true);
}

bool CaptureWriter::writeTestShot(const Image& frame, const std::string& path, std::string* error) {
    return writePng(frame, path, error, PngPacking::Quickest, false);
}

bool CaptureWriter::writePng(const Image& frame, const std::string& path, std::string* error, PngPacking packing,
                             bool durable) {
    std::string why;
    // Only a regular file is replaced; a device or a FIFO at the target stays as it is.
    if (!replaceableFile(path, &why)) {
        setError(error, why);
        return false;
    }
    auto png = encodePng(frame, &why, packing);
    if (!png) {
        setError(error, "encoding failed: " + why);
        return false;
    }
    static std::atomic<unsigned> counter{0};
    // The temporary sits beside its target because rename() cannot cross file systems. Process id
    // and counter keep concurrent writers apart: "a.png" in process 812 first gives
    // "a.png.tmp812_0".
    std::string temp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        setError(error, "cannot create " + temp + ": " + std::strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, png->data(), png->size());
    // Kept at once, since the later close() and unlink() may overwrite errno before the message is
    // built.
    int savedErrno = errno;
    // The data must reach the disk before the rename, or a power cut could leave the new name on
    // an incomplete file.
    if (ok && durable && ::fsync(fd) != 0) ok = false, savedErrno = errno;
    if (::close(fd) != 0 && ok) ok = false, savedErrno = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        setError(error, "cannot write " + temp + ": " + std::strerror(savedErrno));
        return false;
    }
    // Looked at again just before the rename, which would replace whatever is there.
    if (!replaceableFile(path, &why)) {
        ::unlink(temp.c_str());
        setError(error, why);
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        savedErrno = errno;
        ::unlink(temp.c_str());
        setError(error, "cannot rename into " + path + ": " + std::strerror(savedErrno));
        return false;
    }
    if (!durable) return true;
    // Make the rename itself durable.
    std::string dir = std::filesystem::path(path).parent_path().string();
    int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened is no failure: the picture is already in place under its
    // final name.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// The thread enters run() at once, so worker_ has to be declared after every member that run()
// uses.
CaptureWriter::CaptureWriter(TaskQueue& mainThread, FileWriter write)
    : mainThread_(mainThread), write_(write ? std::move(write) : FileWriter(&CaptureWriter::writePngFile)),
      worker_([this] { run(); }) {}

// Captures still queued are written before join() returns, and their completions are posted, so
// the task queue must outlive this object.
CaptureWriter::~CaptureWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void CaptureWriter::save(const Image& frame, std::string path, Completion done) {
    save(std::make_shared<const Image>(frame), std::move(path), std::move(done));
}

void CaptureWriter::save(std::shared_ptr<const Image> frame, std::string path, Completion done) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(frame), std::move(path), std::move(done)});
    }
    wake_.notify_one();
}

void CaptureWriter::waitIdle() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, because the worker removes a job before writing it.
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void CaptureWriter::run() {
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
        }
        std::string error;
        // Written without the lock, so save() never waits for encoding or the disk. A null frame
        // counts as a failure with an empty reason.
        bool ok = job.frame && write_(*job.frame, job.path, &error);
        job.frame.reset();
        // The failure is logged on the main thread with the completion: log lines reach the
        // trace, which only the main thread writes.
        mainThread_.post([done = std::move(job.done), ok, path = job.path, error = std::move(error)] {
            if (!ok) log("capture to %s failed: %s", path.c_str(), error.c_str());
            if (done) done(ok, path);
        });
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

}  // namespace engine
