#pragma once
// A line (or box) of text in a TrueType font. The text can change at any time; the picture
// is rendered again when the label is next drawn (or when updateContent() asks for it).

#include <string>
#include <string_view>

#include "engine/render/FontCache.h"
#include "engine/scene/Node.h"

namespace engine {

class Label : public Node {
public:
    // A label in `fontFile` at `fontSize` pixels; with dimensions the text is laid out in
    // that box (0 = fit the text) by the alignments.
    static Label* create(Engine& engine, std::string_view text, std::string_view fontFile, float fontSize,
                         Size dimensions = {}, TextHAlign hAlign = TextHAlign::Center,
                         TextVAlign vAlign = TextVAlign::Center);
    Label(Engine& engine, std::string text, TextStyle style);
    bool init() override;
    const char* typeName() const override { return "Label"; }
    std::string displayedText() const override { return text_; }
    void draw(DrawList& list, const Affine& toWorld, float opacity) override;

    const std::string& text() const { return text_; }
    void setText(std::string_view text);
    // The text's own colour (the node colour tints on top of it).
    Color4B textColor() const { return style_.color; }
    void setTextColor(Color4B c);
    float fontSize() const { return style_.size; }
    void setFontSize(float size);
    const std::string& fontFile() const { return style_.fontFile; }
    void setFontFile(std::string_view file);
    Size dimensions() const { return style_.dimensions; }
    void setDimensions(Size d);
    void setAlignment(TextHAlign h, TextVAlign v);
    const TextStyle& style() const { return style_; }

    // Renders now if the text or style changed, so the content size is current.
    void updateContent();
    Texture* texture() const { return image_.texture.get(); }

private:
    void changed() { dirty_ = true; }

    std::string text_;
    TextStyle style_;
    TextImage image_;
    bool dirty_ = true;
};

}  // namespace engine
