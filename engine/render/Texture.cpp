#include "engine/render/Texture.h"

#include <mutex>

#include "engine/render/ImageDecoder.h"

namespace engine {

namespace {
std::atomic<uint64_t> nextTextureId{1};
// Textures are drawn on one thread; the lock only keeps a second thread that looks at the
// same pending texture from taking its pixels twice.
std::mutex takeMutex;
}  // namespace

Texture::Texture(Image image, std::string name)
    : image_(std::move(image)), width_(image_.width), height_(image_.height), name_(std::move(name)),
      id_(nextTextureId.fetch_add(1)) {
    opaque_ = !image_.empty();
    const uint8_t* p = image_.pixels.data();
    for (size_t i = 3, n = image_.pixels.size(); i < n && opaque_; i += 4) opaque_ = p[i] == 255;
}

Texture::Texture(int width, int height, std::shared_ptr<PendingImage> pending, std::string name,
                 DecodeFailure onFailure)
    : pending_(std::move(pending)), onFailure_(std::move(onFailure)), settled_(false), width_(width),
      height_(height), name_(std::move(name)), id_(nextTextureId.fetch_add(1)) {}

Texture::~Texture() = default;

RefPtr<Texture> Texture::create(Image image, std::string name) {
    return renderdetail::adoptRef(new Texture(std::move(image), std::move(name)));
}

RefPtr<Texture> Texture::createPending(int width, int height, std::shared_ptr<PendingImage> pending,
                                       std::string name, DecodeFailure onFailure) {
    return renderdetail::adoptRef(
        new Texture(width, height, std::move(pending), std::move(name), std::move(onFailure)));
}

bool Texture::decoded() const {
    if (settled_.load(std::memory_order_acquire)) return true;
    std::lock_guard lock(takeMutex);
    return settled_.load(std::memory_order_relaxed) || pending_->ready();
}

void Texture::takePixels() const {
    std::unique_lock lock(takeMutex);
    if (settled_.load(std::memory_order_relaxed)) return;
    PendingImage::Result r = pending_->take();
    pending_.reset();
    // The size was promised from the header; a decode that disagrees (it cannot for the
    // files that are decoded this way) or fails leaves a transparent texture of that size.
    const bool fits = r.image && r.image->width == width_ && r.image->height == height_;
    if (fits) {
        image_ = std::move(*r.image);
        opaque_ = r.opaque;
    } else {
        image_ = Image::blank(width_, height_);
        opaque_ = false;
    }
    DecodeFailure report = std::move(onFailure_);
    onFailure_ = nullptr;
    settled_.store(true, std::memory_order_release);
    lock.unlock();
    if (!fits && report) report(r.image ? std::string("decoded size differs from the header") : r.error);
}

}  // namespace engine
