#pragma once
// Putting a finished frame on the GL ES 2 surface that the host made current on the calling
// thread: the frame becomes one texture and one quad over the whole surface. GL objects are
// made in the first context that draws and again after a context loss.

#include <memory>
#include <string>

#include "engine/render/Image.h"

namespace sparkle::jni {

class GlesFramePath {
public:
    GlesFramePath();
    ~GlesFramePath();
    GlesFramePath(const GlesFramePath&) = delete;
    GlesFramePath& operator=(const GlesFramePath&) = delete;

    // Draws `frame` stretched over a `width` x `height` surface; false (and `error` says why)
    // when no GL ES context is current or GL fails.
    bool present(const engine::Image& frame, int width, int height, std::string* error);
    // The context is gone: its objects are forgotten, not deleted.
    void contextLost();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sparkle::jni
