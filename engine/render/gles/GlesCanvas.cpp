#include "engine/render/gles/GlesCanvas.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/gles/GlesProgram.h"
#include "engine/render/pixman/PixmanCanvas.h"

namespace engine {

namespace {

// Positions are in target pixels (origin top left, y down, as the software canvas's
// framebuffer); row 0 of the target texture is therefore the frame's bottom row. Texel
// coordinates run from the source rectangle's top left, so the fragment shader can clamp
// taps to the rectangle and measure how far a pixel lies inside the item's outline.
const char* kVertexSource = R"(
attribute vec2 position;
attribute vec2 texel;
attribute vec4 rect;
attribute vec2 edge;
attribute vec4 colour;
uniform vec2 toClip;
varying vec2 vTexel;
varying vec4 vRect;
varying vec2 vEdge;
varying vec4 vColour;
void main() {
    vTexel = texel;
    vRect = rect;
    vEdge = edge;
    vColour = colour;
    gl_Position = vec4(position.x * toClip.x - 1.0, 1.0 - position.y * toClip.y, 0.0, 1.0);
}
)";

// Taps are clamped to the source rectangle (a picture blown up keeps its colour up to its
// edge, and an atlas neighbour never bleeds in). The colour is weighted by how much of the
// pixel lies inside the outline: `edge` is the texels one pixel spans across each edge, so
// the outline is smoothed over one pixel; a tiny `edge` gives hard edges.
const char* kFragmentSource = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D picture;
uniform vec2 texelSize;
varying vec2 vTexel;
varying vec4 vRect;
varying vec2 vEdge;
varying vec4 vColour;
void main() {
    vec2 tap = clamp(vTexel, vec2(0.5), max(vRect.zw - 0.5, vec2(0.5)));
    vec2 inside = min(vTexel, vRect.zw - vTexel);
    vec2 cover = clamp(0.5 + inside / vEdge, 0.0, 1.0);
    gl_FragColor = texture2D(picture, (vRect.xy + tap) * texelSize) * vColour * (cover.x * cover.y);
}
)";

const char* const kAttributes[] = {"position", "texel", "rect", "edge", "colour"};

struct Vertex {
    float x, y;            // target pixels
    float u, v;            // texels from the source rectangle's top left
    float rx, ry, rw, rh;  // the source rectangle in the texture
    float eu, ev;          // texels per pixel across the edges
    float r, g, b, a;      // premultiplied multiplier
};

constexpr size_t kMaxQuadsPerBatch = 4096;  // 16384 vertices: within 16-bit indices
constexpr float kHardEdge = 1e-4f;          // an edge width that makes coverage a step

GLenum glFactor(BlendFactor f, bool isSource) {
    switch (f) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        // Texels are premultiplied: as a source factor, source alpha is already applied.
        case BlendFactor::SrcAlpha: return isSource ? GL_ONE : GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DstAlpha: return GL_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
    }
    return GL_ZERO;
}

// A colour channel in the software canvas's 0..256 steps, to judge uniform multipliers alike.
int steps(float f) { return static_cast<int>(std::clamp(f, 0.0f, 1.0f) * 256.0f + 0.5f); }

}  // namespace

struct GlesCanvas::Impl {
    int width = 0, height = 0;
    // GL objects, made in the context current at the first frame after a loss.
    bool ready = false;
    bool broken = false;  // setup failed in this context; said once
    GLuint program = 0, vertexBuffer = 0, indexBuffer = 0, target = 0, fbo = 0, white = 0;
    GLint toClipLocation = -1, texelSizeLocation = -1, pictureLocation = -1;
    GLint maxTextureSize = 0;
    GLint previousFbo = 0;
    GLint previousViewport[4] = {0, 0, 0, 0};
    bool inFrame = false;

    struct TextureEntry {
        GLuint name = 0;
        std::shared_ptr<bool> alive;  // false once the texture is destroyed
        int width = 0, height = 0;
    };
    std::unordered_map<uint64_t, TextureEntry> textures;
    std::unordered_set<uint64_t> refused;  // too large for GL, said once

    // The batch being gathered: quads with one texture and one blend pair.
    std::vector<Vertex> vertices;
    GLuint batchTexture = 0;
    int batchWidth = 0, batchHeight = 0;
    BlendFunc batchBlend;

    // The target read back, and whether it is older than what was drawn.
    Image framebuffer;
    bool stale = true;

    bool setUp(std::string& why);
    void forget();
    void sweep();
    void flush(Stats& stats);
    void readBack();
};

bool GlesCanvas::Impl::setUp(std::string& why) {
    program = gles::buildProgram(kVertexSource, kFragmentSource, kAttributes, 5, &why);
    if (!program) return false;
    toClipLocation = glGetUniformLocation(program, "toClip");
    texelSizeLocation = glGetUniformLocation(program, "texelSize");
    pictureLocation = glGetUniformLocation(program, "picture");
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if (width > maxTextureSize || height > maxTextureSize) {
        why = "the design size exceeds GL's largest texture (" + std::to_string(maxTextureSize) + ")";
        return false;
    }

    // Two triangles per quad, the same for every batch.
    std::vector<GLushort> indices(kMaxQuadsPerBatch * 6);
    for (size_t q = 0; q < kMaxQuadsPerBatch; ++q) {
        const auto base = static_cast<GLushort>(q * 4);
        const GLushort quad[6] = {base, static_cast<GLushort>(base + 1), static_cast<GLushort>(base + 2),
                                  static_cast<GLushort>(base + 2), static_cast<GLushort>(base + 1),
                                  static_cast<GLushort>(base + 3)};
        std::copy_n(quad, 6, indices.begin() + static_cast<ptrdiff_t>(q * 6));
    }
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                 indices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &vertexBuffer);

    auto makeTexture = [](GLuint& name, int w, int h, const void* pixels, GLint filter) {
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    };
    makeTexture(target, width, height, nullptr, GL_LINEAR);
    const uint8_t opaqueWhite[4] = {255, 255, 255, 255};
    makeTexture(white, 1, 1, opaqueWhite, GL_NEAREST);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        why = "the design-size target is incomplete (status " + std::to_string(status) + ")";
        return false;
    }
    if (const char* error = gles::glErrorName()) {
        why = std::string("making the canvas's objects: ") + error;
        return false;
    }
    ready = true;
    return true;
}

void GlesCanvas::Impl::forget() {
    ready = broken = inFrame = false;
    program = vertexBuffer = indexBuffer = target = fbo = white = 0;
    toClipLocation = texelSizeLocation = pictureLocation = -1;
    textures.clear();
    vertices.clear();
    batchTexture = 0;
    stale = true;
}

void GlesCanvas::Impl::sweep() {
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.alive && !*it->second.alive) {
            glDeleteTextures(1, &it->second.name);
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}

void GlesCanvas::Impl::flush(Stats& stats) {
    if (vertices.empty()) return;
    glBindTexture(GL_TEXTURE_2D, batchTexture);
    glUniform2f(texelSizeLocation, 1.0f / static_cast<float>(batchWidth), 1.0f / static_cast<float>(batchHeight));
    glBlendFunc(glFactor(batchBlend.src, true), glFactor(batchBlend.dst, false));
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STREAM_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, rx)));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, eu)));
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, r)));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices.size() / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
    ++stats.drawCalls;
    vertices.clear();
}

void GlesCanvas::Impl::readBack() {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, framebuffer.pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    // GL's first row is the bottom one.
    std::vector<uint8_t> swap(framebuffer.stride());
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(swap.data(), framebuffer.row(top), swap.size());
        std::memcpy(framebuffer.row(top), framebuffer.row(bottom), swap.size());
        std::memcpy(framebuffer.row(bottom), swap.data(), swap.size());
    }
    stale = false;
}

GlesCanvas::GlesCanvas(Size designSize) : Canvas(designSize), impl_(new Impl) {
    impl_->width = static_cast<int>(designSize.width);
    impl_->height = static_cast<int>(designSize.height);
    impl_->framebuffer = Image::blank(impl_->width, impl_->height);
}

GlesCanvas::~GlesCanvas() = default;

unsigned GlesCanvas::targetTexture() const { return impl_->ready ? impl_->target : 0; }

void GlesCanvas::contextLost() { impl_->forget(); }

void GlesCanvas::release() {
    // Zero names (objects never made) are ignored by GL.
    Impl& s = *impl_;
    for (auto& [id, entry] : s.textures) glDeleteTextures(1, &entry.name);
    const GLuint textures[] = {s.target, s.white};
    glDeleteTextures(2, textures);
    if (s.fbo) glDeleteFramebuffers(1, &s.fbo);
    const GLuint buffers[] = {s.vertexBuffer, s.indexBuffer};
    glDeleteBuffers(2, buffers);
    if (s.program) glDeleteProgram(s.program);
    s.forget();
}

void GlesCanvas::beginFrame(const Color4F& clear) {
    Impl& s = *impl_;
    stats_ = {};
    s.vertices.clear();
    s.stale = true;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.previousFbo);
    glGetIntegerv(GL_VIEWPORT, s.previousViewport);
    if (!s.ready && !s.broken) {
        std::string why;
        if (!s.setUp(why)) {
            log("GL canvas: cannot draw in this context: %s", why.c_str());
            release();
            s.broken = true;
        }
    }
    if (!s.ready) return;
    s.inFrame = true;
    s.sweep();
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glViewport(0, 0, s.width, s.height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const Color4F c = clear.clamped();
    glClearColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glUseProgram(s.program);
    glUniform2f(s.toClipLocation, 2.0f / static_cast<float>(s.width), 2.0f / static_cast<float>(s.height));
    glUniform1i(s.pictureLocation, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer);
    for (GLuint i = 0; i < 5; ++i) glEnableVertexAttribArray(i);
}

void GlesCanvas::draw(const DrawItem& item) {
    Impl& s = *impl_;
    const std::optional<ItemPlacement> placed = s.inFrame ? placeItem(item, s.height) : std::nullopt;
    if (!placed) {
        ++stats_.skipped;
        return;
    }
    const Texture* texture = item.texture.get();
    const PixelRect r = placed->source;

    // The source colour: texel x tint x colour x opacity, premultiplied.
    const Color4F c = item.color.clamped();
    const float alpha = c.a * std::clamp(item.opacity, 0.0f, 1.0f);
    const float mr = item.tint.r / 255.0f * c.r * alpha, mg = item.tint.g / 255.0f * c.g * alpha,
                mb = item.tint.b / 255.0f * c.b * alpha;
    const BlendFunc blend = item.blend;
    if (steps(alpha) == 0 && blend.transparentSourceIsNoop()) {
        ++stats_.skipped;
        return;
    }

    Affine toTarget = placed->toFramebuffer;
    if (!drawableTransform(toTarget)) {
        ++stats_.skipped;
        return;
    }
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    const Rect bounds = toTarget.applyToRect({0, 0, w, h});
    if (bounds.maxX() <= 0 || bounds.maxY() <= 0 || bounds.minX() >= static_cast<float>(s.width) ||
        bounds.minY() >= static_cast<float>(s.height) || bounds.size.width < 1e-3f || bounds.size.height < 1e-3f) {
        ++stats_.skipped;
        return;
    }
    if (texture->width() > s.maxTextureSize || texture->height() > s.maxTextureSize) {
        if (s.refused.insert(texture->id()).second)
            log("GL canvas: texture %s (%dx%d) exceeds GL's largest (%d); not drawn", texture->name().c_str(),
                texture->width(), texture->height(), s.maxTextureSize);
        ++stats_.skipped;
        return;
    }

    // How the outline is drawn, as the software canvas does it: untransformed items on whole
    // pixels with their texels exact; small items placed on whole pixels; larger ones scaled
    // along the axes (plain source-over or add) cover exactly the pixels whose centres they
    // hold; everything else has its outline smoothed over one pixel.
    const bool translation = isTranslation(toTarget);
    const bool small = bounds.size.width <= 128 && bounds.size.height <= 128;
    const bool srcIsOne = blend.src == BlendFactor::One || blend.src == BlendFactor::SrcAlpha;
    const bool uniform = steps(mr) == steps(alpha) && steps(mg) == steps(alpha) && steps(mb) == steps(alpha);
    const bool porterDuff =
        srcIsOne && uniform && (blend.dst == BlendFactor::OneMinusSrcAlpha || blend.dst == BlendFactor::One);
    const bool axisAligned = std::fabs(toTarget.b) < 1e-6f && std::fabs(toTarget.c) < 1e-6f;
    if (small && !translation) {
        // The software canvas resamples small items once per shape, with the linear part
        // rounded to 1/n (n the larger side in texels), and places them on whole pixels.
        const float n = static_cast<float>(std::max(r.width, r.height));
        toTarget.a = std::round(toTarget.a * n) / n;
        toTarget.b = std::round(toTarget.b * n) / n;
        toTarget.c = std::round(toTarget.c * n) / n;
        toTarget.d = std::round(toTarget.d * n) / n;
        if (!drawableTransform(toTarget)) {
            ++stats_.skipped;
            return;
        }
    }
    if (translation || small) {
        toTarget.tx = std::round(toTarget.tx);
        toTarget.ty = std::round(toTarget.ty);
    }
    if (translation) toTarget.a = toTarget.d = 1, toTarget.b = toTarget.c = 0;
    const bool hard = translation || (!small && axisAligned && porterDuff);
    const Affine toSource = toTarget.inverse();
    const float eu = hard ? kHardEdge : std::max(std::hypot(toSource.a, toSource.c), 1e-6f);
    const float ev = hard ? kHardEdge : std::max(std::hypot(toSource.b, toSource.d), 1e-6f);
    // A smoothed outline reaches half a pixel beyond the geometric one.
    const float mu = hard ? 0 : 0.5f * eu, mv = hard ? 0 : 0.5f * ev;

    // The texture, uploaded on first use.
    auto found = s.textures.find(texture->id());
    if (found == s.textures.end()) {
        Impl::TextureEntry entry;
        entry.alive = texture->aliveFlag();
        entry.width = texture->width();
        entry.height = texture->height();
        s.flush(stats_);  // the batch's texture binding is about to change
        glGenTextures(1, &entry.name);
        glBindTexture(GL_TEXTURE_2D, entry.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, entry.width, entry.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texture->pixels());
        ++stats_.textureUploads;
        found = s.textures.emplace(texture->id(), std::move(entry)).first;
    }
    const Impl::TextureEntry& entry = found->second;
    if (s.batchTexture != entry.name || !(s.batchBlend == blend) || s.vertices.size() >= kMaxQuadsPerBatch * 4) {
        s.flush(stats_);
        s.batchTexture = entry.name;
        s.batchWidth = entry.width;
        s.batchHeight = entry.height;
        s.batchBlend = blend;
    }
    const float corners[4][2] = {{-mu, -mv}, {w + mu, -mv}, {-mu, h + mv}, {w + mu, h + mv}};
    for (const auto& corner : corners) {
        const Vec2 p = toTarget.apply({corner[0], corner[1]});
        s.vertices.push_back({p.x, p.y, corner[0], corner[1], static_cast<float>(r.x), static_cast<float>(r.y), w, h,
                              eu, ev, mr, mg, mb, alpha});
    }
    ++stats_.drawn;
    s.stale = true;
}

void GlesCanvas::drawBlackOverlay(float alpha) {
    Impl& s = *impl_;
    if (!(alpha > 0) || !s.inFrame) return;
    const float a = std::min(alpha, 1.0f);
    const BlendFunc over = BlendFunc::normal();
    if (s.batchTexture != s.white || !(s.batchBlend == over)) {
        s.flush(stats_);
        s.batchTexture = s.white;
        s.batchWidth = s.batchHeight = 1;
        s.batchBlend = over;
    }
    const float fw = static_cast<float>(s.width), fh = static_cast<float>(s.height);
    const float corners[4][2] = {{0, 0}, {fw, 0}, {0, fh}, {fw, fh}};
    for (const auto& corner : corners)
        s.vertices.push_back({corner[0], corner[1], 0.5f, 0.5f, 0, 0, 1, 1, kHardEdge, kHardEdge, 0, 0, 0, a});
    s.stale = true;
}

void GlesCanvas::endFrame() {
    Impl& s = *impl_;
    if (!s.inFrame) return;
    s.flush(stats_);
    for (GLuint i = 0; i < 5; ++i) glDisableVertexAttribArray(i);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(s.previousFbo));
    glViewport(s.previousViewport[0], s.previousViewport[1], s.previousViewport[2], s.previousViewport[3]);
    if (const char* error = gles::glErrorName()) log("GL canvas: the frame ended with %s", error);
    s.inFrame = false;
    stats_.texturesHeld = s.textures.size();
}

const Image* GlesCanvas::framebuffer() const {
    Impl& s = *impl_;
    if (s.ready && s.stale) {
        if (s.inFrame) s.flush(const_cast<Stats&>(stats_));
        s.readBack();
    }
    return &s.framebuffer;
}

std::unique_ptr<Canvas> makeCanvas(bool gles, Size designSize, GlesCanvas** glesCanvas) {
    if (glesCanvas) *glesCanvas = nullptr;
    if (!gles) return std::make_unique<PixmanCanvas>(designSize);
    auto made = std::make_unique<GlesCanvas>(designSize);
    if (glesCanvas) *glesCanvas = made.get();
    return made;
}

}  // namespace engine
