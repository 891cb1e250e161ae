#include "engine/render/ImageDecoder.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace engine {

PendingImage::Result PendingImage::decode(const std::string& bytes, const ImageLimits& limits) {
    Result r;
    r.image = decodePng(bytes, limits, &r.error);
    if (r.image) {
        const std::vector<uint8_t>& p = r.image->pixels;
        r.opaque = !r.image->empty();
        for (size_t i = 3, n = p.size(); i < n && r.opaque; i += 4) r.opaque = p[i] == 255;
    }
    return r;
}

bool PendingImage::claimAndDecode() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Queued) return false;
        state_ = State::Decoding;
    }
    // The bytes are only read while this thread holds the decode: nobody else touches them.
    Result r = decode(bytes_, limits_);
    {
        std::lock_guard lock(mutex_);
        result_ = std::move(r);
        std::string().swap(bytes_);
        state_ = State::Done;
    }
    done_.notify_all();
    return true;
}

PendingImage::Result PendingImage::take() {
    claimAndDecode();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return state_ == State::Done || state_ == State::Taken; });
    state_ = State::Taken;
    return std::move(result_);
}

bool PendingImage::ready() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Done;
}

size_t ImageDecoder::defaultWorkers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return static_cast<size_t>(std::clamp(cpus - 1, 1, 2));
}

ImageDecoder::ImageDecoder(size_t workers) : maxWorkers_(workers) {}

ImageDecoder::~ImageDecoder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

std::shared_ptr<PendingImage> ImageDecoder::decode(std::string bytes, const ImageLimits& limits) {
    auto pending = std::make_shared<PendingImage>(std::move(bytes), limits);
    if (maxWorkers_ == 0) return pending;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(pending);
        // Workers start as work comes: most runs of a tool or a test decode little.
        if (workers_.size() < maxWorkers_ && workers_.size() < queue_.size() + busy_)
            workers_.emplace_back([this] { run(); });
    }
    wake_.notify_one();
    return pending;
}

void ImageDecoder::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return (queue_.empty() || stopping_) && busy_ == 0; });
}

void ImageDecoder::run() {
    // Below the game's thread: on a core they share, a decode runs only while the game's
    // thread waits (for the display, or for these very pixels when a draw needs them), so it
    // never takes the core in the middle of a frame. Where the idle class is refused, a low
    // priority does nearly as well.
    sched_param idle{};
    if (sched_setscheduler(0, SCHED_IDLE, &idle) != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        std::shared_ptr<PendingImage> next = queue_.front().lock();
        queue_.pop_front();
        if (!next) {
            if (queue_.empty() && busy_ == 0) idle_.notify_all();
            continue;  // every holder let go: nothing to decode it for
        }
        ++busy_;
        lock.unlock();
        next->claimAndDecode();
        next.reset();
        lock.lock();
        --busy_;
        if (queue_.empty() && busy_ == 0) idle_.notify_all();
    }
}

}  // namespace engine
