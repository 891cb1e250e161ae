// A typical activity frame: one full-screen background, 40 sprites of 60 to 400 px (every
// fourth scaled and rotated), three additive particle systems of 100, 250 and 500 tinted
// particles of 16 to 70 px, and 8 text images; and the same crowded with 160 sprites. Drawn
// by the software canvas and by SDL2's software renderer from the same description, and by
// the GL ES canvas in an offscreen context.
//
// On the GL path the figures that carry over to a phone are the draw calls and texture uploads
// per frame and the CPU time of the calling thread (what building and sending the batches
// costs). Here GL is Mesa's software rasteriser, whose pixel work runs on threads of its own
// and costs far more than a GPU's, so the real time of a GL frame says nothing about a phone.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <filesystem>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/FileSystem.h"
#include "engine/render/FontCache.h"
#include "engine/render/gles/GlesCanvas.h"
#include "engine/render/gles/GlesOffscreenContext.h"
#include "engine/render/pixman/Blit.h"
#include "engine/render/pixman/PixmanCanvas.h"
#include "engine/runtime/Engine.h"

namespace {

using engine::Affine;
using engine::DrawItem;
using engine::Image;
using engine::RefPtr;
using engine::Texture;
using engine::raster::KernelPath;

// One thing to draw, described independently of either renderer.
struct Quad {
    int texture;           // index into Scene::textures
    float cx, cy;          // centre, design points (y up)
    float w, h;            // unscaled size (texture size)
    float sx, sy, degrees; // scale, counter-clockwise rotation
    engine::Color4F color{1, 1, 1, 1};
    bool additive = false;
};

Image straightToPremultiplied(Image image) {
    engine::premultiplyRgba(image.pixels.data(), image.pixels.size() / 4);
    return image;
}

Image roundedPicture(int w, int h, uint32_t seed) {
    // An opaque-centred shape with soft transparent corners, like cut-out game art.
    Image im = Image::blank(w, h);
    std::mt19937 rng(seed);
    uint8_t base[3] = {static_cast<uint8_t>(rng() % 200 + 40), static_cast<uint8_t>(rng() % 200 + 40),
                       static_cast<uint8_t>(rng() % 200 + 40)};
    float r = std::min(w, h) * 0.25f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float dx = std::max({r - x, x - (w - 1 - r), 0.0f}), dy = std::max({r - y, y - (h - 1 - r), 0.0f});
            float d = std::sqrt(dx * dx + dy * dy);
            float a = std::clamp(r - d, 0.0f, 1.0f);
            uint8_t* p = im.row(y) + x * 4;
            p[0] = static_cast<uint8_t>((base[0] + x) & 0xFF);
            p[1] = static_cast<uint8_t>((base[1] + y) & 0xFF);
            p[2] = base[2];
            p[3] = static_cast<uint8_t>(a * 255);
        }
    return im;  // straight alpha
}

Image softDot(int size) {
    Image im = Image::blank(size, size);
    float c = (size - 1) / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(x - c, y - c) / (size / 2.0f);
            float a = std::clamp(1.0f - d, 0.0f, 1.0f);
            uint8_t* p = im.row(y) + x * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(a * a * 255);
        }
    return im;
}

struct Scene {
    std::vector<Image> straight;          // what SDL gets
    std::vector<RefPtr<Texture>> textures;  // what the canvas gets (premultiplied)
    std::vector<Quad> quads;
    size_t firstParticle = 0;

    int add(Image straightImage) {
        straight.push_back(straightImage);
        textures.push_back(Texture::create(straightToPremultiplied(std::move(straightImage))));
        return static_cast<int>(textures.size()) - 1;
    }

    // `sprites` pictures between the background and the text (every fourth scaled and rotated).
    explicit Scene(int sprites = 40) {
        std::mt19937 rng(7);
        auto uni = [&rng](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
        // Background: opaque.
        Image bg = Image::blank(640, 960);
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 640; ++x) {
                uint8_t* p = bg.row(y) + x * 4;
                p[0] = static_cast<uint8_t>(x * 255 / 639);
                p[1] = static_cast<uint8_t>(y * 255 / 959);
                p[2] = 128;
                p[3] = 255;
            }
        quads.push_back({add(std::move(bg)), 320, 480, 640, 960, 1, 1, 0});
        // Sprites of 60..400 px, every fourth scaled and rotated.
        for (int i = 0; i < sprites; ++i) {
            int w = static_cast<int>(uni(60, 400)), h = static_cast<int>(uni(60, 400));
            int t = add(roundedPicture(w, h, static_cast<uint32_t>(i)));
            Quad q{t, std::round(uni(0, 640)) + (w % 2) * 0.5f, std::round(uni(0, 960)) + (h % 2) * 0.5f,
                   static_cast<float>(w), static_cast<float>(h), 1, 1, 0};
            if (i % 4 == 3) {
                q.sx = q.sy = uni(0.6f, 1.4f);
                q.degrees = uni(-45, 45);
            }
            quads.push_back(q);
        }
        // 8 text images.
        engine::FileSystem files;
        engine::FontCache fonts(files);
        const char* labels[] = {"Level 3", "1250", "Next", "Back", "Well done!", "Coins", "Try again", "Sparkle"};
        for (int i = 0; i < 8; ++i) {
            engine::TextStyle style;
            style.fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
            style.size = uni(24, 56);
            style.color = {255, 240, 120, 255};
            engine::TextImage text = fonts.render(labels[i], style);
            if (!text.texture) continue;
            // Keep a straight copy for SDL.
            Image s = text.texture->image();
            engine::unpremultiplyRgba(s.pixels.data(), s.pixels.data(), s.pixels.size() / 4);
            straight.push_back(s);
            textures.push_back(text.texture);
            quads.push_back({static_cast<int>(textures.size()) - 1, uni(100, 540), uni(100, 860), text.size.width,
                             text.size.height, 1, 1, 0});
        }
        // Three additive particle systems.
        firstParticle = quads.size();
        int dot = add(softDot(64));
        const int counts[] = {100, 250, 500};
        for (int system = 0; system < 3; ++system) {
            float ex = uni(150, 490), ey = uni(200, 760);
            for (int i = 0; i < counts[system]; ++i) {
                float size = uni(16, 70);
                Quad q{dot, ex + uni(-140, 140), ey + uni(-180, 180), 64, 64, size / 64, size / 64, uni(0, 360)};
                q.color = {uni(0.6f, 1), uni(0.3f, 1), uni(0, 0.6f), uni(0.3f, 1)};
                q.additive = true;
                quads.push_back(q);
            }
        }
    }

    // Moves the particles on as a running system would: they drift, grow or shrink and spin.
    void animate(int frame) {
        for (size_t i = firstParticle; i < quads.size(); ++i) {
            Quad& q = quads[i];
            float phase = static_cast<float>(i) * 0.37f + frame * 0.05f;
            q.cx += std::sin(phase) * 1.5f;
            q.cy += std::cos(phase) * 1.5f;
            float size = 43 + 27 * std::sin(phase * 0.7f);
            q.sx = q.sy = size / 64;
            q.degrees += 3;
            q.color.a = 0.65f + 0.35f * std::sin(phase);
        }
    }
};

Affine transformOf(const Quad& q) {
    float r = engine::degreesToRadians(q.degrees), c = std::cos(r), s = std::sin(r);
    Affine toCentre{1, 0, 0, 1, -q.w / 2, -q.h / 2};
    Affine scale{q.sx, 0, 0, q.sy, 0, 0};
    Affine rotate{c, s, -s, c, 0, 0};
    Affine move{1, 0, 0, 1, q.cx, q.cy};
    return move * rotate * scale * toCentre;
}

std::vector<DrawItem> itemsOf(const Scene& scene) {
    std::vector<DrawItem> items;
    for (const Quad& q : scene.quads) {
        DrawItem item = DrawItem::fromTexture(scene.textures[q.texture], transformOf(q));
        item.color = q.color;
        if (q.additive) item.blend = engine::BlendFunc::additive();
        items.push_back(std::move(item));
    }
    return items;
}

void drawFrame(engine::PixmanCanvas& canvas, const std::vector<DrawItem>& items) {
    canvas.beginFrame({0, 0, 0, 1});
    canvas.drawAll(items.data(), items.size());
    canvas.endFrame();
}

void BM_FramebufferMemcpy(benchmark::State& state) {
    std::vector<uint8_t> a(640 * 960 * 4, 1), b(640 * 960 * 4);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FramebufferMemcpy)->Unit(benchmark::kMillisecond);

// Draws with the blending and resampling loops on one instruction set for as long as it
// lives; the canvas benchmarks are registered once per path this build and processor offer.
class OnKernelPath {
public:
    explicit OnKernelPath(KernelPath path) { engine::raster::setKernelPath(path); }
    ~OnKernelPath() { engine::raster::setKernelPath(usual_); }
    OnKernelPath(const OnKernelPath&) = delete;
    OnKernelPath& operator=(const OnKernelPath&) = delete;

private:
    const KernelPath usual_ = engine::raster::kernelPath();
};

// The same frame every time (the quad cache is warm after the first frame).
void canvasTypicalFrame(benchmark::State& state, KernelPath path) {
    OnKernelPath on(path);
    Scene scene;
    std::vector<DrawItem> items = itemsOf(scene);
    engine::PixmanCanvas canvas(engine::EngineConfig{}.designSize);
    if (state.range(0) == 0) canvas.setQuadCacheBudget(0);
    drawFrame(canvas, items);
    for (auto _ : state) drawFrame(canvas, items);
    state.counters["drawn"] = static_cast<double>(canvas.stats().drawn);
    state.counters["cacheMisses"] = static_cast<double>(canvas.stats().cacheMisses);
}

// The typical frame crowded: 160 sprites (40 of them rotated), the same particles and text.
void canvasCrowdedFrame(benchmark::State& state, KernelPath path) {
    OnKernelPath on(path);
    Scene scene(160);
    std::vector<DrawItem> items = itemsOf(scene);
    engine::PixmanCanvas canvas(engine::EngineConfig{}.designSize);
    drawFrame(canvas, items);
    for (auto _ : state) drawFrame(canvas, items);
    state.counters["drawn"] = static_cast<double>(canvas.stats().drawn);
}

// One 400 x 400 sprite, rotated by 30 degrees or only scaled, to read the per-pixel cost.
void canvasOneLargeSprite(benchmark::State& state, KernelPath path) {
    OnKernelPath on(path);
    RefPtr<Texture> t = Texture::create(straightToPremultiplied(roundedPicture(400, 400, 1)));
    Quad q{0, 320, 480, 400, 400, 1.1f, 1.1f, state.range(0) ? 30.0f : 0.0f};
    DrawItem item = DrawItem::fromTexture(t, transformOf(q));
    engine::PixmanCanvas canvas(engine::EngineConfig{}.designSize);
    if (state.range(1)) canvas.setResampler(engine::PixmanCanvas::Resampler::Pixman);
    for (auto _ : state) {
        canvas.draw(item);
        benchmark::ClobberMemory();
    }
    state.counters["px"] = benchmark::Counter(440.0 * 440.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The scene change's black overlay at half strength over a whole frame.
void canvasBlackOverlay(benchmark::State& state, KernelPath path) {
    OnKernelPath on(path);
    Scene scene(0);
    std::vector<DrawItem> items = itemsOf(scene);
    engine::PixmanCanvas canvas(engine::EngineConfig{}.designSize);
    drawFrame(canvas, items);
    for (auto _ : state) {
        canvas.drawBlackOverlay(0.5f);
        benchmark::ClobberMemory();
    }
}

// How many framebuffer pixels each kind of item covers (on screen), for reading the timings.
void BM_FramePixelCounts(benchmark::State& state) {
    Scene scene;
    double plain = 0, turned = 0, particles = 0;
    for (size_t i = 0; i < scene.quads.size(); ++i) {
        const Quad& q = scene.quads[i];
        engine::Rect b = transformOf(q).applyToRect({0, 0, q.w, q.h});
        double w = std::max(0.0f, std::min(b.maxX(), 640.0f) - std::max(b.minX(), 0.0f));
        double h = std::max(0.0f, std::min(b.maxY(), 960.0f) - std::max(b.minY(), 0.0f));
        (i >= scene.firstParticle ? particles : (q.degrees != 0 || q.sx != 1) ? turned : plain) += w * h;
    }
    for (auto _ : state) benchmark::DoNotOptimize(plain);
    state.counters["plainPx"] = plain;
    state.counters["turnedBoxPx"] = turned;
    state.counters["particlePx"] = particles;
}
BENCHMARK(BM_FramePixelCounts)->Iterations(1);

// Particles move, resize, spin and fade every frame, as in a running activity.
void canvasAnimatedFrame(benchmark::State& state, KernelPath path) {
    OnKernelPath on(path);
    Scene scene;
    engine::PixmanCanvas canvas(engine::EngineConfig{}.designSize);
    int frame = 0;
    size_t misses = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.animate(frame++);
        std::vector<DrawItem> items = itemsOf(scene);
        state.ResumeTiming();
        drawFrame(canvas, items);
        misses += canvas.stats().cacheMisses;
    }
    state.counters["missesPerFrame"] = static_cast<double>(misses) / std::max(1, frame);
}

// Makes `gl` current for the GL benchmarks; false (the benchmark skipped) when there is none.
bool openOrSkip(engine::GlesOffscreenContext& gl, benchmark::State& state) {
    std::string why;
    if (gl.open(64, 64, &why)) return true;
    state.SkipWithError(("no GL ES context: " + why).c_str());
    return false;
}

// The same typical frame on the GL ES canvas, steady state (every texture uploaded in the
// first frame). Each frame is finished (glFinish) so that no work piles up between
// iterations; with `readBack` it is also read back, as a shot or a screen capture does.
void BM_GlesTypicalFrame(benchmark::State& state) {
    engine::GlesOffscreenContext gl;
    if (!openOrSkip(gl, state)) return;
    Scene scene;
    std::vector<DrawItem> items = itemsOf(scene);
    engine::GlesCanvas canvas(engine::EngineConfig{}.designSize);
    auto frame = [&] {
        canvas.beginFrame({0, 0, 0, 1});
        canvas.drawAll(items.data(), items.size());
        canvas.endFrame();
        if (state.range(0))
            benchmark::DoNotOptimize(canvas.framebuffer()->pixels.data());
        else
            gl.finish();
    };
    frame();
    const double firstUploads = static_cast<double>(canvas.stats().textureUploads);
    size_t uploads = 0, calls = 0, frames = 0;
    for (auto _ : state) {
        frame();
        uploads += canvas.stats().textureUploads;
        calls += canvas.stats().drawCalls;
        ++frames;
    }
    state.counters["drawn"] = static_cast<double>(canvas.stats().drawn);
    state.counters["drawCalls"] = static_cast<double>(calls) / static_cast<double>(std::max<size_t>(frames, 1));
    state.counters["uploads"] = static_cast<double>(uploads) / static_cast<double>(std::max<size_t>(frames, 1));
    state.counters["firstFrameUploads"] = firstUploads;
    canvas.release();
}
BENCHMARK(BM_GlesTypicalFrame)->Arg(0)->Arg(1)->ArgName("readBack")->Unit(benchmark::kMillisecond);

// Particles moving every frame on the GL canvas: the GL path has no cache to miss.
void BM_GlesAnimatedFrame(benchmark::State& state) {
    engine::GlesOffscreenContext gl;
    if (!openOrSkip(gl, state)) return;
    Scene scene;
    engine::GlesCanvas canvas(engine::EngineConfig{}.designSize);
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.animate(frame++);
        std::vector<DrawItem> items = itemsOf(scene);
        state.ResumeTiming();
        canvas.beginFrame({0, 0, 0, 1});
        canvas.drawAll(items.data(), items.size());
        canvas.endFrame();
        gl.finish();
    }
    state.counters["drawCalls"] = static_cast<double>(canvas.stats().drawCalls);
    canvas.release();
}
BENCHMARK(BM_GlesAnimatedFrame)->Unit(benchmark::kMillisecond);

struct SdlFrame {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::vector<SDL_Texture*> textures;

    explicit SdlFrame(const Scene& scene) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");  // linear
        surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 960, 32, SDL_PIXELFORMAT_ABGR8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        for (const Image& im : scene.straight) {
            SDL_Texture* t =
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, im.width, im.height);
            SDL_UpdateTexture(t, nullptr, im.pixels.data(), im.width * 4);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            textures.push_back(t);
        }
    }
    ~SdlFrame() {
        for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    void draw(const Scene& scene) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const Quad& q : scene.quads) {
            SDL_Texture* t = textures[q.texture];
            SDL_SetTextureBlendMode(t, q.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
            SDL_SetTextureColorMod(t, static_cast<Uint8>(q.color.r * 255), static_cast<Uint8>(q.color.g * 255),
                                   static_cast<Uint8>(q.color.b * 255));
            SDL_SetTextureAlphaMod(t, static_cast<Uint8>(q.color.a * 255));
            float w = q.w * q.sx, h = q.h * q.sy;
            SDL_FRect dst{q.cx - w / 2, (960 - q.cy) - h / 2, w, h};
            if (q.degrees == 0) {
                SDL_RenderCopyF(renderer, t, nullptr, &dst);
            } else {
                SDL_FPoint centre{w / 2, h / 2};
                SDL_RenderCopyExF(renderer, t, nullptr, &dst, -q.degrees, &centre, SDL_FLIP_NONE);
            }
        }
        SDL_RenderFlush(renderer);
    }
};

// With SPARKLE_BENCH_SHOTS=<folder>, both renderers' frames are written there as PNG, to
// check by eye that they draw the same picture.
void writeShot(const char* name, const Image& frame) {
    const char* folder = std::getenv("SPARKLE_BENCH_SHOTS");
    if (!folder) return;
    auto png = engine::encodePng(frame);
    if (!png) return;
    std::string path = std::string(folder) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(png->data(), 1, png->size(), f);
        std::fclose(f);
    }
}

void BM_Sdl2SoftwareTypicalFrame(benchmark::State& state) {
    Scene scene;
    SdlFrame sdl(scene);
    if (!sdl.renderer) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    sdl.draw(scene);
    {
        Image shot = Image::blank(640, 960);
        SDL_LockSurface(sdl.surface);
        for (int y = 0; y < 960; ++y)
            std::memcpy(shot.row(y), static_cast<const uint8_t*>(sdl.surface->pixels) + y * sdl.surface->pitch, 640 * 4);
        SDL_UnlockSurface(sdl.surface);
        writeShot("sdl2.png", shot);
        engine::PixmanCanvas canvas(engine::EngineConfig{}.designSize);
        drawFrame(canvas, itemsOf(scene));
        writeShot("canvas.png", *canvas.framebuffer());
    }
    for (auto _ : state) sdl.draw(scene);
}
BENCHMARK(BM_Sdl2SoftwareTypicalFrame)->Unit(benchmark::kMillisecond);

void BM_Sdl2SoftwareAnimatedFrame(benchmark::State& state) {
    Scene scene;
    SdlFrame sdl(scene);
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.animate(frame++);
        state.ResumeTiming();
        sdl.draw(scene);
    }
}
BENCHMARK(BM_Sdl2SoftwareAnimatedFrame)->Unit(benchmark::kMillisecond);

Image renderedFrame() {
    Scene scene;
    engine::PixmanCanvas canvas(engine::EngineConfig{}.designSize);
    drawFrame(canvas, itemsOf(scene));
    return *canvas.framebuffer();
}

// The packing a benchmark's argument names: 0 small (captures), 1 quickest (shots).
engine::PngPacking packing(const benchmark::State& state) {
    return state.range(0) ? engine::PngPacking::Quickest : engine::PngPacking::Small;
}

void BM_EncodePng640x960(benchmark::State& state) {
    Image frame = renderedFrame();
    size_t bytes = 0;
    for (auto _ : state) {
        auto png = engine::encodePng(frame, nullptr, packing(state));
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pngBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePng640x960)->Arg(0)->Arg(1)->ArgName("quickest")->Unit(benchmark::kMillisecond);

void BM_DecodePng640x960(benchmark::State& state) {
    auto png = engine::encodePng(renderedFrame());
    for (auto _ : state) {
        auto image = engine::decodePng(*png);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_DecodePng640x960)->Unit(benchmark::kMillisecond);

// The generated game art: backgrounds of four scenes, flat colours and soft shapes as the
// game's own frames are (the frame above, ramps in every sprite, is much harder to pack).
std::vector<Image> gameBackgrounds() {
    std::vector<Image> out;
    for (const char* name : {"JewaryShop/bg.png", "Scene7/bg.png", "splash/bg.png", "dressup/bg.png"}) {
        auto bytes = engine::readWholeFile(std::string(SPARKLE_ASSETS_DIR) + "/" + name);
        if (auto image = bytes ? engine::decodePng(*bytes) : std::nullopt) out.push_back(std::move(*image));
    }
    return out;
}

void BM_EncodePngGameArt(benchmark::State& state) {
    const std::vector<Image> frames = gameBackgrounds();
    if (frames.empty()) {
        state.SkipWithError("the generated assets are not built");
        return;
    }
    size_t bytes = 0, i = 0;
    for (auto _ : state) {
        auto png = engine::encodePng(frames[i++ % frames.size()], nullptr, packing(state));
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pngBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePngGameArt)->Arg(0)->Arg(1)->ArgName("quickest")->Unit(benchmark::kMillisecond);

void BM_DecodePngGameArt(benchmark::State& state) {
    std::vector<std::string> files;
    for (const Image& frame : gameBackgrounds())
        if (auto png = engine::encodePng(frame)) files.push_back(*png);
    if (files.empty()) {
        state.SkipWithError("the generated assets are not built");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        auto image = engine::decodePng(files[i++ % files.size()]);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_DecodePngGameArt)->Unit(benchmark::kMillisecond);

// Shots of a play (the PNGs in the folder SPARKLE_BENCH_SHOTS, for example those a whole-game
// script leaves), encoded in each packing: what a script's shots cost.
void BM_EncodePngShots(benchmark::State& state) {
    const char* dir = std::getenv("SPARKLE_BENCH_SHOTS");
    std::vector<Image> shots;
    std::error_code ec;
    if (dir)
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.path().extension() == ".png")
                if (auto b = engine::readWholeFile(e.path().string()))
                    if (auto image = engine::decodePng(*b)) shots.push_back(std::move(*image));
    if (shots.empty()) {
        state.SkipWithError("no shots: set SPARKLE_BENCH_SHOTS to a folder of them");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const Image& shot : shots) {
            auto png = engine::encodePng(shot, nullptr, packing(state));
            bytes += png ? png->size() : 0;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["shots"] = static_cast<double>(shots.size());
    state.counters["pngBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePngShots)->Arg(0)->Arg(1)->ArgName("quickest")->Unit(benchmark::kMillisecond);

// Every PNG of the asset pack (or of the folder in SPARKLE_BENCH_ASSETS), decoded as the
// texture cache does, one pass over the whole pack per iteration.
void BM_DecodePack(benchmark::State& state) {
    const char* dir = std::getenv("SPARKLE_BENCH_ASSETS");
    std::vector<std::string> files;
    size_t bytes = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir ? dir : SPARKLE_ASSETS_DIR, ec))
        if (e.is_regular_file() && e.path().extension() == ".png")
            if (auto b = engine::readWholeFile(e.path().string())) {
                bytes += b->size();
                files.push_back(std::move(*b));
            }
    if (files.empty()) {
        state.SkipWithError("the generated assets are not built");
        return;
    }
    for (auto _ : state)
        for (const std::string& f : files) {
            auto image = engine::decodePng(f);
            benchmark::DoNotOptimize(image);
        }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["packBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DecodePack)->Unit(benchmark::kMillisecond);

}  // namespace

// The canvas benchmarks run once per kernel path, named after it: for example
// --benchmark_filter='BM_CanvasTypicalFrame/(portable|neon)/'.
int main(int argc, char** argv) {
    for (KernelPath path : engine::raster::availableKernelPaths()) {
        const std::string name = engine::raster::kernelPathName(path);
        benchmark::RegisterBenchmark(("BM_CanvasTypicalFrame/" + name).c_str(), canvasTypicalFrame, path)
            ->Arg(1)
            ->Arg(0)
            ->ArgName("quadCache")
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_CanvasCrowdedFrame/" + name).c_str(), canvasCrowdedFrame, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_CanvasOneLargeSprite/" + name).c_str(), canvasOneLargeSprite, path)
            ->ArgsProduct({{0, 1}, {0, 1}})
            ->ArgNames({"rotated", "pixman"});
        benchmark::RegisterBenchmark(("BM_CanvasAnimatedFrame/" + name).c_str(), canvasAnimatedFrame, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_CanvasBlackOverlay/" + name).c_str(), canvasBlackOverlay, path)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
