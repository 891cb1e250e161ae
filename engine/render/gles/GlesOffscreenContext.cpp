#include "engine/render/gles/GlesOffscreenContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/render/gles/GlesProgram.h"

namespace engine {

namespace {

// EGL hands every caller asking for the surfaceless platform the same display, and
// eglTerminate would end it for all of them. It is initialised once and kept for the life of
// the process: terminating unloads the driver, which leaves some of its memory behind each
// time, and loading it again costs more than keeping it.
std::mutex displayMutex;
EGLDisplay sharedDisplay = EGL_NO_DISPLAY;

bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[n] == '\0' || p[n] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

std::string eglErrorText(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// The surfaceless display, initialised, or EGL_NO_DISPLAY and why not.
EGLDisplay acquireDisplay(std::string& why) {
    // Mesa keeps compiled shaders in a cache under the user's home by default; the program
    // writes no file it was not asked to, so that cache stays off unless the environment
    // turns it on.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExtensions) {
        why = "EGL lists no client extensions, so it has no platforms to choose from";
        return EGL_NO_DISPLAY;
    }
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        why = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        why = "EGL lacks eglGetPlatformDisplayEXT";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        why = eglErrorText("eglGetPlatformDisplayEXT(surfaceless)");
        return EGL_NO_DISPLAY;
    }
    if (!eglInitialize(display, nullptr, nullptr)) {
        why = eglErrorText("eglInitialize");
        return EGL_NO_DISPLAY;
    }
    return display;
}

// The shared display, initialised on first use; a failure is tried again next time.
EGLDisplay displayForContexts(std::string& why) {
    std::lock_guard<std::mutex> lock(displayMutex);
    if (sharedDisplay == EGL_NO_DISPLAY) sharedDisplay = acquireDisplay(why);
    return sharedDisplay;
}

}  // namespace

bool GlesOffscreenContext::open(int width, int height, std::string* why) {
    close();
    std::string reason;
    auto fail = [&](std::string text) {
        reason = std::move(text);
        close();
        if (why) *why = reason;
        return false;
    };
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return fail("offscreen size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range");

    EGLDisplay display = displayForContexts(reason);
    if (display == EGL_NO_DISPLAY) return fail(reason);
    display_ = display;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail(eglErrorText("eglBindAPI(GL ES)"));

    const bool surfaceless = hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                       EGL_SURFACE_TYPE,    surfaceless ? 0 : EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,        8,
                                       EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,       8,
                                       EGL_ALPHA_SIZE,      8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
        return fail("EGL offers no RGBA8 GL ES 2 configuration on the surfaceless platform");

    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return fail(eglErrorText("eglCreateContext(GL ES 2)"));
    context_ = context;
    if (!surfaceless) {
        // The target is the framebuffer object; the pbuffer only lets the context be current.
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
        if (surface == EGL_NO_SURFACE) return fail(eglErrorText("eglCreatePbufferSurface"));
        surface_ = surface;
    }
    EGLSurface surface = surface_ ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
    if (!eglMakeCurrent(display, surface, surface, context)) return fail(eglErrorText("eglMakeCurrent"));

    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    if (width > maxTexture || height > maxTexture)
        return fail("offscreen size " + std::to_string(width) + "x" + std::to_string(height) +
                    " exceeds the GL limit of " + std::to_string(maxTexture));
    // The colour target is a texture: every GL ES 2 takes RGBA8 textures as colour
    // attachments, while RGBA8 renderbuffers need an extension.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    colour_ = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    fbo_ = fbo;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", status);
        return fail(std::string("the offscreen framebuffer is incomplete (status ") + code + ")");
    }
    if (const char* error = gles::glErrorName()) return fail(std::string("making the offscreen target: ") + error);
    width_ = width;
    height_ = height;
    glViewport(0, 0, width, height);
    return true;
}

void GlesOffscreenContext::close() {
    auto display = static_cast<EGLDisplay>(display_);
    auto context = static_cast<EGLContext>(context_);
    if (context && eglGetCurrentContext() == context) {
        // The objects go with the context; deleting them first keeps a shared driver tidy.
        GLuint fbo = fbo_, texture = colour_;
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (texture) glDeleteTextures(1, &texture);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (context) eglDestroyContext(display, context);
    if (surface_) eglDestroySurface(display, static_cast<EGLSurface>(surface_));
    display_ = context_ = surface_ = nullptr;
    fbo_ = colour_ = 0;
    width_ = height_ = 0;
}

bool GlesOffscreenContext::makeCurrent() {
    if (!context_) return false;
    auto surface = surface_ ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
    if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), surface, surface, static_cast<EGLContext>(context_)))
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    return true;
}

void GlesOffscreenContext::finish() const {
    if (context_) glFinish();
}

Image GlesOffscreenContext::readPixels() const {
    if (!context_ || width_ <= 0 || height_ <= 0) return {};
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    Image image = Image::blank(width_, height_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // GL's first row is the bottom one.
    std::vector<uint8_t> swap(image.stride());
    for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
        std::memcpy(swap.data(), image.row(top), swap.size());
        std::memcpy(image.row(top), image.row(bottom), swap.size());
        std::memcpy(image.row(bottom), swap.data(), swap.size());
    }
    return image;
}

}  // namespace engine
