#pragma once
// An OpenGL ES 2 context with no window and no display: EGL's surfaceless platform, a
// context current on the calling thread, and a framebuffer object of a given size to draw
// into. The headless runner draws with it, and tests read the pixels back from it.
//
// Where EGL, the surfaceless platform or GL ES 2 is missing, open() returns false and says
// why; nothing else changes.

#include <string>

#include "engine/render/Image.h"

namespace engine {

class GlesOffscreenContext {
public:
    GlesOffscreenContext() = default;
    ~GlesOffscreenContext() { close(); }
    GlesOffscreenContext(const GlesOffscreenContext&) = delete;
    GlesOffscreenContext& operator=(const GlesOffscreenContext&) = delete;

    // Makes the context and a width x height colour target, leaves both current and bound
    // on the calling thread and the viewport covering the target. A context already open is
    // closed first. On failure returns false and, when asked, says why.
    bool open(int width, int height, std::string* why = nullptr);
    // Destroys the target and the context (everything made in it is gone with it). Safe to
    // call when not open.
    void close();
    bool isOpen() const { return context_ != nullptr; }

    // Makes the context current on the calling thread again and binds the target with a
    // viewport covering it.
    bool makeCurrent();
    // The framebuffer object holding the target (a GL name), 0 when not open.
    unsigned framebufferObject() const { return fbo_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Waits until GL has carried out everything asked of it in this context (for timing).
    void finish() const;

    // The target's pixels, RGBA8 with the top row first; an empty image when not open.
    // The context must be current.
    Image readPixels() const;

private:
    void* display_ = nullptr;  // EGLDisplay
    void* context_ = nullptr;  // EGLContext
    void* surface_ = nullptr;  // EGLSurface, only where surfaceless contexts are missing
    unsigned fbo_ = 0;
    unsigned colour_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace engine
