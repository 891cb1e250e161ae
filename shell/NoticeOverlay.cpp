/*
 * Builds the callbacks that paint over a finished frame: given a renderer and the window's size,
 * one stacks the current notices as bars from the bottom edge upwards. Text is rendered and
 * wrapped on the CPU and cached there, while the SDL textures are made and destroyed within each
 * draw. The overlay refers to the notices object without owning it, so that object must outlive
 * it.
 */
#include "shell/NoticeOverlay.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "engine/platform/desktop/DesktopNotices.h"
#include "engine/render/FontCache.h"
#include "engine/render/Image.h"

namespace sparkle {
namespace {

constexpr const char* kFont = "fonts/ARLRDBD_0.TTF";

// Renders notice texts once per text and size, with straight alpha as SDL blends it.
class NoticeText {
public:
    explicit NoticeText(engine::FileSystem& files) : fonts_(files) {}

    // `text` at `size` pixels, wrapped at spaces to lines of at most `width` pixels.
    const engine::Image& image(const std::string& text, int size, int width) {
        auto key = std::make_tuple(text, size, width);
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        engine::TextStyle style;
        style.fontFile = kFont;
        style.size = static_cast<float>(size);
        style.dimensions = {static_cast<float>(width), 0};
        engine::TextImage made = fonts_.render(text, style);
        engine::Image straight;
        if (made.texture) {
            straight = made.texture->image();
            // SDL's blend mode multiplies colour by alpha itself, so the alpha already in the
            // pixels is divided out: colour 64 at alpha 128 becomes 127. Clear pixels are left
            // alone, which avoids a division by zero.
            for (size_t i = 0; i + 3 < straight.pixels.size(); i += 4) {
                const int a = straight.pixels[i + 3];
                for (int c = 0; c < 3 && a > 0; ++c)
                    straight.pixels[i + c] = static_cast<uint8_t>(std::min(255, straight.pixels[i + c] * 255 / a));
            }
        }
        // Clearing ends the references handed out before, so a caller must be done with one image
        // before asking for the next, as the drawing loop is.
        if (cache_.size() > 32) cache_.clear();
        return cache_.emplace(key, std::move(straight)).first->second;
    }

private:
    engine::FontCache fonts_;
    std::map<std::tuple<std::string, int, int>, engine::Image> cache_;
};

}  // namespace

Window::Overlay noticeOverlay(const engine::DesktopNotices& notices, engine::FileSystem& files) {
    // Shared, so that copies of the overlay use one cache.
    auto text = std::make_shared<NoticeText>(files);
    return [&notices, text](void* sdlRenderer, int w, int h) {
        std::vector<std::string> shown = notices.showing();
        if (shown.empty()) return;
        auto* r = static_cast<SDL_Renderer*>(sdlRenderer);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        // In a 640x960 window the text is 24 high, the margin 12, and `room` 640 - 24 - 24 = 592:
        // the bar's width less half a text size at each end.
        const int size = std::max(12, h / 40);
        const int margin = std::max(4, h / 80);
        const int room = w - 2 * margin - size;
        int bottom = h - margin;
        // Backwards, so the last notice in the list sits lowest; older ones that would start above
        // the top edge are skipped.
        for (auto it = shown.rbegin(); it != shown.rend() && bottom > 0; ++it) {
            const engine::Image& img = text->image(*it, size, std::max(room, 1));
            const int barHeight = std::max(size * 2, img.height + size / 2);
            SDL_Rect bar{margin, bottom - barHeight, w - 2 * margin, barHeight};
            bottom = bar.y - margin / 2;
            SDL_SetRenderDrawColor(r, 20, 24, 40, 230);
            SDL_RenderFillRect(r, &bar);
            SDL_SetRenderDrawColor(r, 250, 236, 120, 255);
            SDL_RenderDrawRect(r, &bar);
            // Without an image or a texture the bar stays, empty, and the next notice is still
            // drawn.
            if (img.empty()) continue;
            // Textures live for one frame only: the window may drop its renderer at any time.
            SDL_Texture* tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, img.width,
                                                 img.height);
            if (!tex) continue;
            SDL_UpdateTexture(tex, nullptr, img.pixels.data(), static_cast<int>(img.stride()));
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
            // A word longer than a line (a long URL) is shrunk to fit its bar.
            const double scale = img.width > room ? static_cast<double>(room) / img.width : 1.0;
            const int tw = static_cast<int>(img.width * scale), th = static_cast<int>(img.height * scale);
            SDL_Rect dst{bar.x + size / 2, bar.y + (barHeight - th) / 2, tw, th};
            SDL_RenderCopy(r, tex, nullptr, &dst);
            SDL_DestroyTexture(tex);
        }
    };
}

// When both are empty the result is empty too, so a caller can still test it. The second paints
// over the first.
Window::Overlay bothOverlays(Window::Overlay first, Window::Overlay second) {
    if (!first) return second;
    if (!second) return first;
    return [first = std::move(first), second = std::move(second)](void* r, int w, int h) {
        first(r, w, h);
        second(r, w, h);
    };
}

}  // namespace sparkle
