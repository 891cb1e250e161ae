#pragma once
// A bar that shows a part of an image: at 0 % nothing, at 100 % the whole image. The
// midpoint is where the shown part grows from and the change rate says along which axes it
// grows; the defaults, midpoint (0, 0.5) and rate (1, 0), fill horizontally from the left.

#include <string>
#include <string_view>

#include "engine/render/SpriteFrame.h"
#include "engine/scene/Node.h"

namespace engine {

class TimedAction;

class ProgressBar : public Node {
public:
    // A bar showing the image file `imageFile` (empty, size 0, when it is missing); starts at 0 %.
    static ProgressBar* create(Engine& engine, std::string_view imageFile);
    explicit ProgressBar(Engine& engine);
    const char* typeName() const override { return "ProgressBar"; }
    std::string imageName() const override { return imageName_; }
    void draw(DrawList& list, const Affine& toWorld, float opacity) override;

    // 0..100; values outside are clamped.
    float percentage() const { return percentage_; }
    void setPercentage(float percent);
    Vec2 midpoint() const { return midpoint_; }
    void setMidpoint(Vec2 m);
    Vec2 changeRate() const { return changeRate_; }
    void setChangeRate(Vec2 r);

    // The part of the image shown now, in node space.
    Rect shownRect() const;

    // An action that fills the bar it runs on from `from` to `to` percent over `seconds`.
    static TimedAction* fillFromTo(double seconds, float from, float to);

private:
    RefPtr<SpriteFrame> frame_;
    std::string imageName_;
    float percentage_ = 0;
    Vec2 midpoint_{0, 0.5f};
    Vec2 changeRate_{1, 0};
};

}  // namespace engine
