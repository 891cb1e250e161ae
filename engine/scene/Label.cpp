#include "engine/scene/Label.h"

#include "engine/scene/DrawList.h"
#include "engine/scene/RenderServices.h"

namespace engine {

Label* Label::create(Engine& engine, std::string_view text, std::string_view fontFile, float fontSize,
                     Size dimensions, TextHAlign hAlign, TextVAlign vAlign) {
    TextStyle style;
    style.fontFile = fontFile;
    style.size = fontSize;
    style.dimensions = dimensions;
    style.hAlign = hAlign;
    style.vAlign = vAlign;
    return createNodeIn<Label>(engine, std::string(text), std::move(style));
}

Label::Label(Engine& engine, std::string text, TextStyle style)
    : Node(engine), text_(std::move(text)), style_(std::move(style)) {
    setAnchor({0.5f, 0.5f});
}

bool Label::init() {
    // The first picture is made at once so that the size is known for placing the label.
    updateContent();
    return true;
}

void Label::setText(std::string_view text) {
    if (text == text_) return;
    text_ = text;
    changed();
}

void Label::setTextColor(Color4B c) {
    if (c == style_.color) return;
    style_.color = c;
    changed();
}

void Label::setFontSize(float size) {
    if (size == style_.size) return;
    style_.size = size;
    changed();
}

void Label::setFontFile(std::string_view file) {
    if (file == style_.fontFile) return;
    style_.fontFile = file;
    changed();
}

void Label::setDimensions(Size d) {
    if (d == style_.dimensions) return;
    style_.dimensions = d;
    changed();
}

void Label::setAlignment(TextHAlign h, TextVAlign v) {
    if (h == style_.hAlign && v == style_.vAlign) return;
    style_.hAlign = h;
    style_.vAlign = v;
    changed();
}

void Label::updateContent() {
    if (!dirty_) return;
    dirty_ = false;
    image_ = RenderServices::of(engine()).fonts().render(text_, style_);
    setContentSize(image_.size);
}

void Label::draw(DrawList& list, const Affine& toWorld, float opacity) {
    Size before = contentSize();
    updateContent();
    if (!image_.texture) return;
    // The walk placed this node with the size it had before rendering; shift by the change
    // of the anchor point so that a new text is placed right in its first frame.
    Affine world = toWorld;
    Size after = contentSize();
    if (after != before && !ignoresAnchorForPosition()) {
        Vec2 a = anchor();
        Affine shift{1, 0, 0, 1, a.x * (before.width - after.width), a.y * (before.height - after.height)};
        world = toWorld * shift;
    }
    DrawItem item = DrawItem::fromTexture(image_.texture, world);
    item.opacity = opacity;
    item.tint = color();
    list.add(std::move(item));
}

}  // namespace engine
