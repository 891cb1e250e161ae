#pragma once
// Decodes PNG files on a small pool of worker threads, so building a scene does not wait for
// its pictures' pixels. A decode is handed over through a PendingImage: the worker writes the
// result there and nothing else; whoever needs the pixels takes them from it, waiting for a
// decode in progress or, when no worker has started on it yet, decoding it on the spot.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/Image.h"

namespace engine {

class PendingImage {
public:
    struct Result {
        std::optional<Image> image;  // nothing when the file did not decode
        std::string error;           // why it did not
        bool opaque = false;         // every pixel fully opaque
    };

    PendingImage(std::string bytes, ImageLimits limits) : bytes_(std::move(bytes)), limits_(limits) {}
    PendingImage(const PendingImage&) = delete;
    PendingImage& operator=(const PendingImage&) = delete;

    // The result, once: waits for a worker's decode in progress, or decodes here.
    Result take();
    // Whether the result is in (a decode finished), without waiting.
    bool ready() const;

private:
    friend class ImageDecoder;
    enum class State { Queued, Decoding, Done, Taken };
    // Decodes on the calling thread if nobody has started; false when someone has.
    bool claimAndDecode();
    static Result decode(const std::string& bytes, const ImageLimits& limits);

    std::string bytes_;  // the file; dropped once decoded
    const ImageLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    State state_ = State::Queued;
    Result result_;
};

class ImageDecoder {
public:
    // `workers` threads at most, started with the first decode; zero decodes nothing in the
    // background (every image is then decoded when it is taken).
    explicit ImageDecoder(size_t workers = defaultWorkers());
    // Stops the workers: a decode in progress finishes, queued ones stay queued and are
    // decoded by whoever takes them.
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Queues the decode of a PNG file's bytes. An image whose holders all let go before a
    // worker reaches it is not decoded.
    std::shared_ptr<PendingImage> decode(std::string bytes, const ImageLimits& limits);
    // Blocks until no decode is queued or in progress (tests).
    void waitIdle();

    // One or two workers: one fewer than the processors the process may run on.
    static size_t defaultWorkers();

private:
    void run();

    const size_t maxWorkers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::weak_ptr<PendingImage>> queue_;
    size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace engine
