/*
 * Puts a picture on the currently bound framebuffer by drawing one textured quad stretched over
 * the whole surface. Pictures in memory pass through upload(), which keeps one GL texture for
 * frames and another for overlays, and then draw(); a texture already in GL skips the upload. Both
 * routes go through ready(), which builds the shared program and corner buffer on first use. The
 * GL names and recorded texture sizes belong to one context, so they hold only until contextLost()
 * or release() zeroes them.
 */
#include "engine/render/gles/GlesFramePresenter.h"

#include <GLES2/gl2.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/render/gles/GlesProgram.h"

namespace engine {

namespace {

// The quad covers clip space; texture v runs from the frame's top row (v = 0) down, or
// from the bottom row up for a texture drawn into through a framebuffer object.
const char* kVertexSource = R"(
attribute vec2 position;
uniform float flipped;
varying vec2 uv;
void main() {
    vec2 st = position * 0.5 + 0.5;
    uv = vec2(st.x, mix(1.0 - st.y, st.y, flipped));
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

const char* kFragmentSource = R"(
precision mediump float;
uniform sampler2D frame;
varying vec2 uv;
void main() {
    gl_FragColor = texture2D(frame, uv);
}
)";

}  // namespace

// A failed build is remembered, so it is logged once and not retried each frame; contextLost()
// clears the flag.
bool GlesFramePresenter::ready() {
    if (program_) return true;
    if (failed_) return false;
    std::string why;
    const char* attributes[] = {"position"};
    GLuint program = gles::buildProgram(kVertexSource, kFragmentSource, attributes, 1, &why);
    if (!program) {
        failed_ = true;
        log("presenter: the GL program would not build: %s", why.c_str());
        return false;
    }
    program_ = program;
    flipLocation_ = glGetUniformLocation(program, "flipped");
    samplerLocation_ = glGetUniformLocation(program, "frame");
    // Strip order: the first three corners make one triangle, and the last three the other.
    const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    buffer_ = buffer;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    return true;
}

// The caller's width and height record the texture's allocated size, and decide between rewriting
// its storage and allocating it anew.
bool GlesFramePresenter::upload(unsigned& texture, int& width, int& height, const Image& picture) {
    // GL reads height full rows from the pointer, so a shorter buffer would be read past its end.
    if (picture.empty() || picture.pixels.size() < picture.stride() * static_cast<size_t>(picture.height)) {
        log("presenter: no picture to show");
        return false;
    }
    if (!ready()) return false;
    if (!texture) {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture = name;
        width = height = 0;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Same size: the existing storage is overwritten, and the filters and wrap modes set at the
    // first upload still apply.
    if (picture.width == width && picture.height == height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        picture.pixels.data());
        ++stats_.updates;
        return true;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.pixels.data());
    ++stats_.fullUploads;
    if (const char* error = gles::glErrorName()) {
        log("presenter: uploading a %dx%d picture failed: %s", picture.width, picture.height, error);
        // Zeroing the size sends the next picture down the full upload path instead of into
        // storage that may not exist.
        width = height = 0;
        return false;
    }
    width = picture.width;
    height = picture.height;
    return true;
}

bool GlesFramePresenter::present(const Image& frame, int surfaceWidth, int surfaceHeight) {
    if (!upload(texture_, textureWidth_, textureHeight_, frame)) return false;
    return draw(texture_, false, false, surfaceWidth, surfaceHeight);
}

// Blended over what is already there, so it has to come after the frame, which is drawn opaque.
bool GlesFramePresenter::presentOverlay(const Image& picture, int surfaceWidth, int surfaceHeight) {
    if (!upload(overlayTexture_, overlayWidth_, overlayHeight_, picture)) return false;
    return draw(overlayTexture_, false, true, surfaceWidth, surfaceHeight);
}

bool GlesFramePresenter::presentTexture(unsigned texture, int surfaceWidth, int surfaceHeight) {
    if (!texture || !ready()) return false;
    glBindTexture(GL_TEXTURE_2D, texture);
    // OpenGL ES 2 samples a texture whose sides are not powers of two only with clamped wrapping
    // and no mipmap filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return draw(texture, true, false, surfaceWidth, surfaceHeight);
}

// Width and height stretch independently: a 960x640 frame on a 1920x1080 surface grows 2 times
// across and about 1.69 times down.
bool GlesFramePresenter::draw(unsigned texture, bool flipped, bool blend, int surfaceWidth, int surfaceHeight) {
    if (surfaceWidth <= 0 || surfaceHeight <= 0) {
        log("presenter: surface size %dx%d has nothing to draw on", surfaceWidth, surfaceHeight);
        return false;
    }
    glViewport(0, 0, surfaceWidth, surfaceHeight);
    // The frame is a copy stretched over everything, so nothing of the surface shows through
    // and no state a host or an earlier pass left may take part; an overlay is blended.
    if (blend) {
        glEnable(GL_BLEND);
        // Source factor one expects premultiplied colours; source alpha here would darken
        // translucent edges.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(program_);
    // At the top of the surface st.y is 1, so v is 0 (first row uploaded) unflipped, and 1 (last
    // row) flipped.
    glUniform1f(flipLocation_, flipped ? 1.0f : 0.0f);
    glUniform1i(samplerLocation_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(0);
    // With a buffer bound, the null pointer means offset zero into it.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glDisable(GL_BLEND);
    if (const char* error = gles::glErrorName()) {
        log("presenter: drawing the frame failed: %s", error);
        return false;
    }
    return true;
}

void GlesFramePresenter::contextLost() {
    program_ = buffer_ = texture_ = overlayTexture_ = 0;
    flipLocation_ = samplerLocation_ = -1;
    textureWidth_ = textureHeight_ = overlayWidth_ = overlayHeight_ = 0;
    failed_ = false;
}

// Needs the owning context current; the names are deleted before contextLost() zeroes them, and
// the next use builds everything again.
void GlesFramePresenter::release() {
    for (GLuint texture : {GLuint{texture_}, GLuint{overlayTexture_}})
        if (texture) glDeleteTextures(1, &texture);
    if (buffer_) {
        GLuint buffer = buffer_;
        glDeleteBuffers(1, &buffer);
    }
    if (program_) glDeleteProgram(program_);
    contextLost();
}

}  // namespace engine
