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
    const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    buffer_ = buffer;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    return true;
}

bool GlesFramePresenter::present(const Image& frame, int surfaceWidth, int surfaceHeight) {
    if (frame.empty() || frame.pixels.size() < frame.stride() * static_cast<size_t>(frame.height)) {
        log("presenter: no frame to show");
        return false;
    }
    if (!ready()) return false;
    if (!texture_) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        texture_ = texture;
        textureWidth_ = textureHeight_ = 0;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (frame.width == textureWidth_ && frame.height == textureHeight_) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        frame.pixels.data());
        ++stats_.updates;
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame.width, frame.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     frame.pixels.data());
        ++stats_.fullUploads;
        if (const char* error = gles::glErrorName()) {
            log("presenter: uploading a %dx%d frame failed: %s", frame.width, frame.height, error);
            textureWidth_ = textureHeight_ = 0;
            return false;
        }
        textureWidth_ = frame.width;
        textureHeight_ = frame.height;
    }
    return draw(texture_, false, surfaceWidth, surfaceHeight);
}

bool GlesFramePresenter::presentTexture(unsigned texture, int surfaceWidth, int surfaceHeight) {
    if (!texture || !ready()) return false;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return draw(texture, true, surfaceWidth, surfaceHeight);
}

bool GlesFramePresenter::draw(unsigned texture, bool flipped, int surfaceWidth, int surfaceHeight) {
    if (surfaceWidth <= 0 || surfaceHeight <= 0) {
        log("presenter: surface size %dx%d has nothing to draw on", surfaceWidth, surfaceHeight);
        return false;
    }
    glViewport(0, 0, surfaceWidth, surfaceHeight);
    // A copy stretched over everything: nothing of the surface shows through, so no state
    // a host or an earlier pass left may take part.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(program_);
    glUniform1f(flipLocation_, flipped ? 1.0f : 0.0f);
    glUniform1i(samplerLocation_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    if (const char* error = gles::glErrorName()) {
        log("presenter: drawing the frame failed: %s", error);
        return false;
    }
    return true;
}

void GlesFramePresenter::contextLost() {
    program_ = buffer_ = texture_ = 0;
    flipLocation_ = samplerLocation_ = -1;
    textureWidth_ = textureHeight_ = 0;
    failed_ = false;
}

void GlesFramePresenter::release() {
    if (texture_) {
        GLuint texture = texture_;
        glDeleteTextures(1, &texture);
    }
    if (buffer_) {
        GLuint buffer = buffer_;
        glDeleteBuffers(1, &buffer);
    }
    if (program_) glDeleteProgram(program_);
    contextLost();
}

}  // namespace engine
