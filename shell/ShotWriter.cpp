#include "shell/ShotWriter.h"

#include <algorithm>

#include "engine/render/CaptureWriter.h"

namespace sparkle {

ShotWriter::ShotWriter(size_t maxQueued) : maxQueued_(std::max<size_t>(maxQueued, 1)) {}

ShotWriter::~ShotWriter() {
    finish();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void ShotWriter::write(int line, const engine::Image& frame, std::string file) {
    std::unique_lock lock(mutex_);
    // The thread starts with the first shot: most runs take none.
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    changed_.wait(lock, [this] { return jobs_.size() < maxQueued_; });
    Job job{line, {}, std::move(file)};
    // The pixels go into a buffer a finished shot gave back, so no fresh memory is touched.
    if (!spare_.empty()) {
        job.frame.pixels = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    job.frame.width = frame.width;
    job.frame.height = frame.height;
    job.frame.pixels.assign(frame.pixels.begin(), frame.pixels.end());
    lock.lock();
    jobs_.push_back(std::move(job));
    lock.unlock();
    changed_.notify_all();
}

std::vector<ShotWriter::Failure> ShotWriter::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    // One worker takes the shots in turn, so the failures are in script order already.
    std::vector<Failure> out;
    out.swap(failures_);
    return out;
}

void ShotWriter::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, nothing left
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        changed_.notify_all();  // room for another frame
        std::string why;
        bool ok = engine::CaptureWriter::writeTestShot(job.frame, job.file, &why);
        lock.lock();
        if (!ok) failures_.push_back({job.line, job.file, why});
        if (spare_.size() <= maxQueued_) spare_.push_back(std::move(job.frame.pixels));
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace sparkle
