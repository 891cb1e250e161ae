#include "engine/scene/ProgressBar.h"

#include <algorithm>
#include <cmath>

#include "engine/action/Action.h"
#include "engine/scene/DrawList.h"
#include "engine/scene/RenderServices.h"

namespace engine {

ProgressBar::ProgressBar(Engine& engine) : Node(engine) { setAnchor({0.5f, 0.5f}); }

ProgressBar* ProgressBar::create(Engine& engine, std::string_view imageFile) {
    ProgressBar* bar = createNodeIn<ProgressBar>(engine);
    bar->imageName_ = imageFile;
    if (RefPtr<Texture> t = RenderServices::of(bar->engine()).textures().get(imageFile)) {
        bar->frame_ = SpriteFrame::whole(t, std::string(imageFile));
        bar->setContentSize(bar->frame_->size());
    }
    return bar;
}

void ProgressBar::setPercentage(float percent) {
    // NaN stays at the current value rather than poisoning the drawing.
    if (std::isnan(percent)) return;
    percentage_ = std::clamp(percent, 0.0f, 100.0f);
}

void ProgressBar::setMidpoint(Vec2 m) { midpoint_ = {std::clamp(m.x, 0.0f, 1.0f), std::clamp(m.y, 0.0f, 1.0f)}; }

void ProgressBar::setChangeRate(Vec2 r) { changeRate_ = {std::clamp(r.x, 0.0f, 1.0f), std::clamp(r.y, 0.0f, 1.0f)}; }

Rect ProgressBar::shownRect() const {
    // Along each axis the shown share is 1 - rate * (1 - p), placed around the midpoint so
    // that it grows from there: [m * (1 - share), m + (1 - m) * share].
    float p = percentage_ / 100.0f;
    auto span = [p](float mid, float rate, float length, float& lo, float& hi) {
        float share = 1.0f - rate * (1.0f - p);
        lo = mid * (1.0f - share) * length;
        hi = (mid + (1.0f - mid) * share) * length;
    };
    Size s = contentSize();
    float x0, x1, y0, y1;
    span(midpoint_.x, changeRate_.x, s.width, x0, x1);
    span(midpoint_.y, changeRate_.y, s.height, y0, y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

void ProgressBar::draw(DrawList& list, const Affine& toWorld, float opacity) {
    if (!frame_) return;
    Rect shown = shownRect();
    const PixelRect& full = frame_->rect();
    // Whole pixels of the source; the image's rows run top to bottom, node space bottom up.
    int x0 = static_cast<int>(std::lround(shown.minX()));
    int x1 = static_cast<int>(std::lround(shown.maxX()));
    int y0 = static_cast<int>(std::lround(shown.minY()));
    int y1 = static_cast<int>(std::lround(shown.maxY()));
    if (x1 <= x0 || y1 <= y0) return;
    DrawItem item = DrawItem::fromFrame(*frame_, Affine{1, 0, 0, 1, static_cast<float>(x0), static_cast<float>(y0)});
    item.source = {full.x + x0, full.y + (full.height - y1), x1 - x0, y1 - y0};
    item.transform = toWorld * item.transform;
    item.opacity = opacity;
    item.tint = color();
    list.add(std::move(item));
}

TimedAction* ProgressBar::fillFromTo(double seconds, float from, float to) {
    return act::tween(seconds, [from, to](Node* target, float t) {
        if (auto* bar = dynamic_cast<ProgressBar*>(target)) bar->setPercentage(from + (to - from) * t);
    });
}

}  // namespace engine
