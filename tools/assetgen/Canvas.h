// A thin drawing surface over cairo with the shapes the asset pack is made of.
// Coordinates are cairo's: origin at the top left, y down, in pixels.
#pragma once

#include <cairo.h>

#include <string>
#include <utility>
#include <vector>

namespace assetgen {

struct Rgb {
    double r, g, b, a = 1.0;
    Rgb withAlpha(double alpha) const { return {r, g, b, alpha}; }
    Rgb lighter(double t) const { return {r + (1 - r) * t, g + (1 - g) * t, b + (1 - b) * t, a}; }
    Rgb darker(double t) const { return {r * (1 - t), g * (1 - t), b * (1 - t), a}; }
};

Rgb hex(unsigned rgb, double alpha = 1.0);

// The one warm palette every picture draws from.
namespace pal {
inline const Rgb cream = hex(0xFFF4E0);
inline const Rgb peach = hex(0xFFC9A0);
inline const Rgb coral = hex(0xFF7F6B);
inline const Rgb pink = hex(0xFF9EC4);
inline const Rgb rose = hex(0xE8577E);
inline const Rgb lilac = hex(0xC3A3F0);
inline const Rgb violet = hex(0x8E5CC9);
inline const Rgb gold = hex(0xFFC93C);
inline const Rgb amber = hex(0xF29E38);
inline const Rgb mint = hex(0x8FE0C0);
inline const Rgb teal = hex(0x3FB5A8);
inline const Rgb sky = hex(0x8FD3F4);
inline const Rgb blue = hex(0x4A90D9);
inline const Rgb brown = hex(0x9A5B3C);
inline const Rgb wood = hex(0xC98A5A);
inline const Rgb skin = hex(0xFFD9BF);
inline const Rgb hair = hex(0x7A3E24);
inline const Rgb skinDeep = hex(0xC98E6A);  // a second skin tone
inline const Rgb hairDark = hex(0x3B2630);
inline const Rgb blonde = hex(0xF0C060);
inline const Rgb ink = hex(0x4A2C3A);
inline const Rgb white = hex(0xFFFFFF);
inline const Rgb silver = hex(0xD9DEE6);
inline const Rgb black = hex(0x000000);
}  // namespace pal

struct Pt {
    double x, y;
};

class Canvas {
public:
    Canvas(int w, int h);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int w() const { return w_; }
    int h() const { return h_; }
    cairo_t* cr() { return cr_; }
    // y measured from the bottom edge, as the game places things.
    double up(double yFromBottom) const { return h_ - yFromBottom; }

    bool writePng(const std::string& file);

    void save() { cairo_save(cr_); }
    void restore() { cairo_restore(cr_); }
    void translate(double x, double y) { cairo_translate(cr_, x, y); }
    void rotate(double degrees);
    void scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }

    // Filled shapes with an optional outline (outline width 0 = none).
    void clear(Rgb c);
    void rect(double x, double y, double w, double h, Rgb fill);
    void roundRect(double x, double y, double w, double h, double r, Rgb fill, Rgb line = {},
                   double lineWidth = 0);
    void circle(double cx, double cy, double r, Rgb fill, Rgb line = {}, double lineWidth = 0);
    void ellipse(double cx, double cy, double rx, double ry, Rgb fill, Rgb line = {},
                 double lineWidth = 0);
    void ring(double cx, double cy, double r, double width, Rgb c);
    void polygon(const std::vector<Pt>& pts, Rgb fill, Rgb line = {}, double lineWidth = 0);
    void line(double x1, double y1, double x2, double y2, double width, Rgb c);
    void polyline(const std::vector<Pt>& pts, double width, Rgb c);
    void star(double cx, double cy, double rOut, double rIn, int points, Rgb fill, Rgb line = {},
              double lineWidth = 0, double rotDeg = -90);
    void heart(double cx, double cy, double size, Rgb fill, Rgb line = {}, double lineWidth = 0);
    void gem(double cx, double cy, double size, Rgb c);
    void arrow(double cx, double cy, double size, double dirDeg, Rgb fill, Rgb line);
    void verticalGradient(double x, double y, double w, double h, Rgb top, Rgb bottom);
    // Fills cairo's current path (built with cr()) and clears it; outline width 0 = none.
    void fillPath(Rgb fill, Rgb line = {}, double lineWidth = 0) { applyFill(fill, line, lineWidth); }
    // Fills the current path with a linear gradient from a to b, then outlines it if asked.
    void gradientPath(Pt a, Pt b, Rgb from, Rgb to, Rgb line = {}, double lineWidth = 0);
    void strokePath(double width, Rgb c);
    // Adds a rounded rectangle to the current path (for clipping or custom fills).
    void roundRectPath(double x, double y, double w, double h, double r);
    void clip() { cairo_clip(cr_); }
    void radialGlow(double cx, double cy, double r, Rgb inner, Rgb outer);
    void sparkle(double cx, double cy, double r, Rgb c);

    // Centred text in the bundled bold face; returns the text's advance width.
    double text(const std::string& s, double cx, double cy, double size, Rgb fill,
                Rgb outline = {}, double outlineWidth = 0);
    double textWidth(const std::string& s, double size);
    // A small pill naming the picture's role, for checking layouts; drawn only when captions
    // are switched on. At the bottom centre unless cy (and cx) are given.
    void caption(const std::string& s, double cy = -1, double size = 0, double cx = -1);

    // Common figures.
    void button(double cx, double cy, double r, Rgb c);  // round glossy button
    void coin(double cx, double cy, double r, double squash);
    void bottle(double cx, double cy, double w, double h, Rgb liquid);

private:
    void applyFill(Rgb fill, Rgb line, double lineWidth);
    // Fills the current path with the current source, then outlines it if lineWidth > 0.
    void fillWithSource(Rgb line, double lineWidth);
    void setColor(Rgb c) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a); }

    int w_, h_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Loads the bundled TrueType face used for all text; call once before drawing.
bool loadFont(const std::string& ttfFile);
// Role captions on every picture (off by default: shipped art carries none).
void setCaptions(bool on);

}  // namespace assetgen
