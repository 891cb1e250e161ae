#pragma once
// Shows a finished design-size frame on a GL ES 2 surface: the frame is uploaded as one
// texture and one quad stretches it over the whole viewport (exact fit, linear filtering,
// no blending), which is what a phone's GL view needs.
//
// The presenter makes no context of its own: it draws into whatever GL ES 2 context is
// current, into the framebuffer bound at the time (framebuffer 0 or an FBO). It leaves the
// viewport, program, texture and buffer bindings it used as they are after a present.

#include "engine/render/Image.h"

namespace engine {

class GlesFramePresenter {
public:
    GlesFramePresenter() = default;
    // Deletes nothing: GL objects can only be deleted in their context, so call release()
    // while it is current, or contextLost() when it is gone.
    ~GlesFramePresenter() = default;
    GlesFramePresenter(const GlesFramePresenter&) = delete;
    GlesFramePresenter& operator=(const GlesFramePresenter&) = delete;

    // Uploads `frame` (premultiplied RGBA8, top row first) and stretches it over a
    // surfaceWidth x surfaceHeight viewport of the bound framebuffer. Returns false, with
    // the reason logged, when there is nothing to show or GL refused.
    bool present(const Image& frame, int surfaceWidth, int surfaceHeight);
    // Stretches a texture that already holds the frame (GL name, frame rows bottom first,
    // as a texture drawn into through a framebuffer object has them) over the viewport.
    bool presentTexture(unsigned texture, int surfaceWidth, int surfaceHeight);
    // Draws `picture` (premultiplied RGBA8, top row first, any size) stretched over the
    // viewport on top of what is there (premultiplied source-over): things a host shows over
    // the frame.
    bool presentOverlay(const Image& picture, int surfaceWidth, int surfaceHeight);

    // The context was destroyed with the presenter's objects in it: forgets them without
    // touching GL, so the next present makes them again in the current context.
    void contextLost();
    // Deletes the presenter's objects; the context they were made in must be current.
    void release();

    // Texture uploads so far: full ones (size changed or first) and partial updates.
    struct Stats {
        size_t fullUploads = 0;
        size_t updates = 0;
    };
    const Stats& stats() const { return stats_; }

private:
    bool ready();
    bool upload(unsigned& texture, int& width, int& height, const Image& picture);
    bool draw(unsigned texture, bool flipped, bool blend, int surfaceWidth, int surfaceHeight);

    unsigned program_ = 0;
    unsigned buffer_ = 0;
    unsigned texture_ = 0;
    unsigned overlayTexture_ = 0;
    int overlayWidth_ = 0;
    int overlayHeight_ = 0;
    int flipLocation_ = -1;
    int samplerLocation_ = -1;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    bool failed_ = false;  // the program would not build in this context; said once
    Stats stats_;
};

}  // namespace engine
