/*
 * Draws shapes, text and small figures onto an in-memory cairo surface and saves the result as a
 * PNG. Shapes append to cairo's current path, and the fill or stroke that ends them consumes it,
 * so a path left pending by a caller would be painted along with the next shape. Closed shapes
 * with an optional outline meet in fillWithSource, and larger figures are layered from simpler
 * ones, later calls covering earlier ones. The font face and the caption switch are shared by all
 * canvases. The font has to be loaded before a canvas is constructed, since the constructor picks
 * it up.
 */
#include "tools/assetgen/Canvas.h"

#include <cairo-ft.h>
#include <png.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace assetgen {

namespace {
constexpr double kPi = 3.14159265358979323846;
FT_Library gFreeType = nullptr;
// The cairo face refers to this FreeType face without owning it, so it must stay open as long as
// gCairoFace is in use.
FT_Face gFace = nullptr;
cairo_font_face_t* gCairoFace = nullptr;
bool gCaptions = false;
}  // namespace

// Takes 0xRRGGBB and scales each byte to 0..1: 0xFFC93C gives r = 255/255 = 1, g = 201/255 = 0.79,
// b = 60/255 = 0.24. Bits above the low 24 are ignored; alpha comes from its own argument.
Rgb hex(unsigned rgb, double alpha) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

// caption() reads the flag at each call, so a change also affects canvases that already exist.
void setCaptions(bool on) { gCaptions = on; }

bool loadFont(const std::string& ttfFile) {
    // The first successful load wins: a later call returns true without looking at its path.
    if (gCairoFace) return true;
    if (FT_Init_FreeType(&gFreeType) != 0) return false;
    if (FT_New_Face(gFreeType, ttfFile.c_str(), 0, &gFace) != 0) {
        std::fprintf(stderr, "assetgen: cannot load font %s\n", ttfFile.c_str());
        return false;
    }
    gCairoFace = cairo_ft_font_face_create_for_ft_face(gFace, 0);
    return gCairoFace != nullptr;
}

// The initialiser for cr_ uses surface_, so surface_ must stay declared before cr_ in the class.
Canvas::Canvas(int w, int h)
    : w_(w), h_(h), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
      cr_(cairo_create(surface_)) {
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    if (gCairoFace) cairo_set_font_face(cr_, gCairoFace);
    // Hinting depends on settings outside our control; switch it off for stable output.
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    // With metric hinting off, advances are not rounded to whole pixels, which keeps centring in
    // text() exact at any size.
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr_, opts);
    cairo_font_options_destroy(opts);
}

Canvas::~Canvas() {
    // The context holds its own reference to the surface; the surface goes away once both
    // references are dropped.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

namespace {

// The PNG in memory, read and written through libpng's callbacks.
struct PngBuffer {
    std::string bytes;
    // Read position, used by readFromBuffer; it stays at or below bytes.size(). Writers only
    // append and ignore it.
    size_t at = 0;
};

// Cairo delivers the PNG in pieces, so each call must append rather than replace.
cairo_status_t appendToBuffer(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<PngBuffer*>(closure)->bytes.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void readFromBuffer(png_structp png, png_bytep out, size_t length) {
    auto* in = static_cast<PngBuffer*>(png_get_io_ptr(png));
    // Since at is no larger than the size, the subtraction cannot wrap. png_error does not return:
    // it jumps to the reader's setjmp in rewriteUnfiltered.
    if (length > in->bytes.size() - in->at) png_error(png, "truncated");
    std::memcpy(out, in->bytes.data() + in->at, length);
    in->at += length;
}

void writeToBuffer(png_structp png, png_bytep data, size_t length) {
    static_cast<PngBuffer*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), length);
}

// Passed instead of a null pointer, for which libpng would fall back to a flush that treats the io
// pointer as a FILE*; here it is a PngBuffer.
void flushNothing(png_structp) {}

// Writes the same pixels again with every row unfiltered: such files decode about twice as
// fast for about a tenth more bytes, and the game decodes every picture of a scene as it
// enters it. Plain data only between setjmp and libpng's calls.
bool rewriteUnfiltered(PngBuffer& in, PngBuffer& out) {
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop readInfo = reader ? png_create_info_struct(reader) : nullptr;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop writeInfo = writer ? png_create_info_struct(writer) : nullptr;
    bool ok = readInfo && writeInfo;
    // setjmp returns 0 when first called. A libpng error during reading comes back here with a
    // nonzero value, clears ok and falls through to the common cleanup.
    if (ok && setjmp(png_jmpbuf(reader))) ok = false;
    if (ok) {
        png_set_read_fn(reader, &in, readFromBuffer);
        png_read_png(reader, readInfo, PNG_TRANSFORM_IDENTITY, nullptr);
    }
    // Each libpng struct has its own jump buffer, so the writer needs a separate landing point
    // before its first call that can fail.
    if (ok && setjmp(png_jmpbuf(writer))) ok = false;
    if (ok) {
        png_uint_32 w = 0, h = 0;
        int depth = 0, color = 0, interlace = 0;
        png_get_IHDR(reader, readInfo, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
        png_set_write_fn(writer, &out, writeToBuffer, flushNothing);
        // Size, depth and colour type are copied unchanged because the rows are passed on as they
        // were decoded. Besides these header fields and the rows, nothing from the first PNG is
        // carried over.
        png_set_IHDR(writer, writeInfo, w, h, depth, color, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        // The rows still belong to readInfo; the reader must not be destroyed until png_write_png
        // has finished.
        png_set_rows(writer, writeInfo, png_get_rows(reader, readInfo));
        png_write_png(writer, writeInfo, PNG_TRANSFORM_IDENTITY, nullptr);
    }
    png_destroy_write_struct(writer ? &writer : nullptr, writeInfo ? &writeInfo : nullptr);
    png_destroy_read_struct(reader ? &reader : nullptr, readInfo ? &readInfo : nullptr, nullptr);
    return ok;
}

}  // namespace

bool Canvas::writePng(const std::string& file) {
    // Completes any pending drawing before the pixels are read.
    cairo_surface_flush(surface_);
    PngBuffer drawn, unfiltered;
    if (cairo_surface_write_to_png_stream(surface_, appendToBuffer, &drawn) != CAIRO_STATUS_SUCCESS) return false;
    if (!rewriteUnfiltered(drawn, unfiltered)) return false;
    // The target is opened only after both encodings succeed, so a failure there leaves an
    // existing file untouched.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(unfiltered.bytes.data(), 1, unfiltered.bytes.size(), f) == unfiltered.bytes.size();
    // fclose comes first in the condition so the file is closed even after a short write; it can
    // also report an error from data still buffered.
    return std::fclose(f) == 0 && ok;
}

// With y pointing down, positive angles turn clockwise on screen: 90 turns the x axis to point
// down.
void Canvas::rotate(double degrees) { cairo_rotate(cr_, degrees * kPi / 180.0); }

void Canvas::applyFill(Rgb fill, Rgb line, double lineWidth) {
    setColor(fill);
    fillWithSource(line, lineWidth);
}

// The fill must keep the path for the stroke to follow, and either branch leaves the path empty.
// The stroke is centred on the edge, so a width of 4 covers 2 units of the fill and extends 2
// outside it. Setting the line colour replaces the source, including a gradient set by
// gradientPath.
void Canvas::fillWithSource(Rgb line, double lineWidth) {
    if (lineWidth > 0) {
        cairo_fill_preserve(cr_);
        setColor(line);
        cairo_set_line_width(cr_, lineWidth);
        cairo_stroke(cr_);
    } else {
        cairo_fill(cr_);
    }
}

void Canvas::clear(Rgb c) {
    cairo_save(cr_);
    // SOURCE replaces pixels, alpha included, so a transparent colour erases; the default operator
    // would blend it and change nothing. The restore brings blending back for later shapes.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    setColor(c);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void Canvas::rect(double x, double y, double w, double h, Rgb fill) {
    cairo_rectangle(cr_, x, y, w, h);
    setColor(fill);
    cairo_fill(cr_);
}

void Canvas::roundRect(double x, double y, double w, double h, double r, Rgb fill, Rgb line,
                       double lineWidth) {
    roundRectPath(x, y, w, h, r);
    applyFill(fill, line, lineWidth);
}

void Canvas::circle(double cx, double cy, double r, Rgb fill, Rgb line, double lineWidth) {
    // Without a new sub-path, cairo_arc would first draw a straight line from any current point to
    // the start of the circle.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, r, 0, 2 * kPi);
    applyFill(fill, line, lineWidth);
}

void Canvas::ellipse(double cx, double cy, double rx, double ry, Rgb fill, Rgb line,
                     double lineWidth) {
    // The ellipse is a unit circle traced under a scaled matrix. Path points are transformed as
    // they are added and restore does not drop the path, so the matrix is reset before applyFill
    // to keep the outline equally thick all round. Both radii must be nonzero, or cairo rejects
    // the matrix and the context stays in an error state.
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr_);
    applyFill(fill, line, lineWidth);
}

// r is the middle of the band: r = 10 with width 4 covers radii 8 to 12.
void Canvas::ring(double cx, double cy, double r, double width, Rgb c) {
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, r, 0, 2 * kPi);
    setColor(c);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
}

void Canvas::polygon(const std::vector<Pt>& pts, Rgb fill, Rgb line, double lineWidth) {
    if (pts.empty()) return;
    cairo_move_to(cr_, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr_, pts[i].x, pts[i].y);
    cairo_close_path(cr_);
    applyFill(fill, line, lineWidth);
}

void Canvas::line(double x1, double y1, double x2, double y2, double width, Rgb c) {
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    setColor(c);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
}

void Canvas::polyline(const std::vector<Pt>& pts, double width, Rgb c) {
    if (pts.size() < 2) return;
    cairo_move_to(cr_, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr_, pts[i].x, pts[i].y);
    setColor(c);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
}

// Lays out 2 * points corners, alternating outer and inner radius. Five points give ten corners 36
// degrees apart, and rotDeg = -90 puts the first tip at the top. A count of zero or less yields no
// corners, and polygon then draws nothing.
void Canvas::star(double cx, double cy, double rOut, double rIn, int points, Rgb fill, Rgb line,
                  double lineWidth, double rotDeg) {
    std::vector<Pt> pts;
    for (int i = 0; i < points * 2; ++i) {
        double a = (rotDeg + i * 180.0 / points) * kPi / 180.0;
        double r = (i % 2 == 0) ? rOut : rIn;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    polygon(pts, fill, line, lineWidth);
}

void Canvas::heart(double cx, double cy, double s, Rgb fill, Rgb line, double lineWidth) {
    // s is the heart's width; the point is at the bottom.
    double h = s * 0.9;
    double top = cy - h / 2;
    // Starts in the notch and runs down the left side to the tip, then back up the mirrored right
    // side. For s = 100, h is 90: the notch lies at cy - 19.8 and the tip at cy + 45. The lobes'
    // control points sit on top, so the curves themselves peak a little below it.
    cairo_move_to(cr_, cx, top + h * 0.28);
    cairo_curve_to(cr_, cx, top, cx - s / 2, top, cx - s / 2, top + h * 0.32);
    cairo_curve_to(cr_, cx - s / 2, top + h * 0.6, cx - s * 0.1, top + h * 0.8, cx, top + h);
    cairo_curve_to(cr_, cx + s * 0.1, top + h * 0.8, cx + s / 2, top + h * 0.6, cx + s / 2,
                   top + h * 0.32);
    cairo_curve_to(cr_, cx + s / 2, top, cx, top, cx, top + h * 0.28);
    cairo_close_path(cr_);
    applyFill(fill, line, lineWidth);
}

void Canvas::gem(double cx, double cy, double s, Rgb c) {
    // A cut gem seen from the front: a crown and a pointed pavilion.
    double hw = s / 2, top = cy - s * 0.32, girdle = cy - s * 0.08, bottom = cy + s * 0.45;
    // The full silhouette goes first and the unoutlined facets are laid over it. For s = 100 the
    // outline is 4 wide; below s = 37.5 the floor of 1.5 applies.
    polygon({{cx - hw * 0.55, top}, {cx + hw * 0.55, top}, {cx + hw, girdle}, {cx, bottom},
             {cx - hw, girdle}},
            c, c.darker(0.35), std::max(1.5, s * 0.04));
    polygon({{cx - hw * 0.55, top}, {cx + hw * 0.55, top}, {cx + hw * 0.3, girdle},
             {cx - hw * 0.3, girdle}},
            c.lighter(0.45));
    polygon({{cx - hw * 0.3, girdle}, {cx + hw * 0.3, girdle}, {cx, bottom}}, c.lighter(0.2));
    sparkle(cx - hw * 0.35, top + s * 0.08, s * 0.12, pal::white);
}

// The outline is defined pointing right and then turned, so dirDeg 0 is right, 90 down and -90 up.
// Its line width grows with size, 7 for a size of 100.
void Canvas::arrow(double cx, double cy, double size, double dirDeg, Rgb fill, Rgb line) {
    save();
    translate(cx, cy);
    rotate(dirDeg);
    double s = size / 2;
    polygon({{s, 0}, {0, -s * 0.85}, {0, -s * 0.38}, {-s, -s * 0.38}, {-s, s * 0.38},
             {0, s * 0.38}, {0, s * 0.85}},
            fill, line, size * 0.07);
    restore();
}

void Canvas::verticalGradient(double x, double y, double w, double h, Rgb top, Rgb bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_set_source(cr_, p);
    cairo_fill(cr_);
    // The context keeps its own reference to the pattern, so this drops only the local one. The
    // gradient remains the current source until another is set, which is why the shapes set their
    // colour before painting.
    cairo_pattern_destroy(p);
}

// The caller builds the path first. Parts of it beyond a or b take the nearest end colour, as
// cairo pads gradients by default.
void Canvas::gradientPath(Pt a, Pt b, Rgb from, Rgb to, Rgb line, double lineWidth) {
    cairo_pattern_t* p = cairo_pattern_create_linear(a.x, a.y, b.x, b.y);
    cairo_pattern_add_color_stop_rgba(p, 0, from.r, from.g, from.b, from.a);
    cairo_pattern_add_color_stop_rgba(p, 1, to.r, to.g, to.b, to.a);
    cairo_set_source(cr_, p);
    fillWithSource(line, lineWidth);
    cairo_pattern_destroy(p);
}

void Canvas::strokePath(double width, Rgb c) {
    setColor(c);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
}

void Canvas::roundRectPath(double x, double y, double w, double h, double r) {
    // Limiting r to half the shorter side keeps the corner arcs from overlapping: a 40 x 20 box
    // with r = 50 gets r = 10, a pill. The straight sides are the lines cairo adds between
    // successive arcs.
    r = std::min(r, std::min(w, h) / 2);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr_, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr_, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr_, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr_);
}

void Canvas::radialGlow(double cx, double cy, double r, Rgb inner, Rgb outer) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, inner.a);
    cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, outer.a);
    cairo_new_sub_path(cr_);
    // The circle limits the fill to r; the padded gradient would otherwise continue in the outer
    // colour.
    cairo_arc(cr_, cx, cy, r, 0, 2 * kPi);
    cairo_set_source(cr_, p);
    cairo_fill(cr_);
    cairo_pattern_destroy(p);
}

void Canvas::sparkle(double cx, double cy, double r, Rgb c) {
    star(cx, cy, r, r * 0.25, 4, c, {}, 0, -90);
}

// Measures the advance, which includes side bearings and spaces, not the inked width. The font
// size stays set on the context afterwards.
double Canvas::textWidth(const std::string& s, double size) {
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    return e.x_advance;
}

double Canvas::text(const std::string& s, double cx, double cy, double size, Rgb fill, Rgb outline,
                    double outlineWidth) {
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    // Centres by advance across, and by the font's ascent and descent vertically, so different
    // words at the same cy share a baseline. With size 20, ascent 18 and descent 4, the baseline
    // is cy + 7 - 1 = cy + 6.
    double x = cx - e.x_advance / 2;
    double y = cy + (fe.ascent - fe.descent) / 2 - size * 0.05;
    // Text must fit the picture; a clipped word is a drawing mistake worth hearing about.
    double ux, uy, ux2, uy2;
    ux = x + e.x_bearing;
    uy = y + e.y_bearing;
    ux2 = ux + e.width;
    uy2 = uy + e.height;
    cairo_user_to_device(cr_, &ux, &uy);
    cairo_user_to_device(cr_, &ux2, &uy2);
    // The ink box is compared in device pixels, so translation and scaling are accounted for, and
    // min/max handles a flipped axis. The outline's width is not counted. A misfit only prints a
    // message; the text is still drawn.
    if (std::min(ux, ux2) < -0.5 || std::max(ux, ux2) > w_ + 0.5 || std::min(uy, uy2) < -0.5 ||
        std::max(uy, uy2) > h_ + 0.5)
        std::fprintf(stderr, "assetgen: text \"%s\" does not fit its %dx%d picture\n", s.c_str(), w_, h_);
    cairo_move_to(cr_, x, y);
    cairo_text_path(cr_, s.c_str());
    if (outlineWidth > 0) {
        setColor(outline);
        cairo_set_line_width(cr_, outlineWidth);
        // The outline is stroked before the fill, which then covers its inner half and keeps the
        // letters at full weight: a width of 4 shows as 2 outside them.
        cairo_stroke_preserve(cr_);
    }
    setColor(fill);
    cairo_fill(cr_);
    return e.x_advance;
}

void Canvas::caption(const std::string& s, double cy, double size, double cx) {
    if (!gCaptions) return;
    // Negative cx or cy and a size of zero or less mean "choose for me", so a position of 0 is
    // still honoured.
    if (cx < 0) cx = w_ / 2.0;
    // Scales with the shorter side within 10 to 22: a 200 x 100 picture gets 16, a 40 x 40 one
    // gets 10.
    if (size <= 0) size = std::clamp(std::min(w_, h_) * 0.16, 10.0, 22.0);
    double tw = textWidth(s, size);
    double pw = std::min(tw + size, double(w_));
    double ph = size * 1.35;
    // Has to follow the pill height, which depends on the size chosen above; it leaves one pixel
    // below the pill.
    if (cy < 0) cy = h_ - ph / 2 - 1;
    roundRect(cx - pw / 2, cy - ph / 2, pw, ph, ph / 2, pal::white.withAlpha(0.85), pal::ink.withAlpha(0.6), 1.2);
    text(s, cx, cy, size, pal::ink);
}

void Canvas::button(double cx, double cy, double r, Rgb c) {
    // The darker disc sits slightly lower and shows beneath the face as a rim, so the button
    // reaches cy + 1.08 r.
    circle(cx, cy + r * 0.08, r, c.darker(0.35));
    circle(cx, cy, r, c, c.darker(0.3), r * 0.08);
    ellipse(cx - r * 0.25, cy - r * 0.4, r * 0.45, r * 0.22, pal::white.withAlpha(0.45));
}

void Canvas::coin(double cx, double cy, double r, double squash) {
    // squash is the horizontal scale, 1 being face on. The floor keeps an edge-on coin visible and
    // the ellipse radius nonzero: r = 50 with squash 0.02 gives 4 rather than 1.
    double rx = std::max(r * 0.08, r * squash);
    ellipse(cx + r * 0.06, cy + r * 0.06, rx, r, pal::amber.darker(0.2));
    ellipse(cx, cy, rx, r, pal::gold, pal::amber.darker(0.3), r * 0.08);
    // Narrow coins skip the inner face and the sign; this also keeps the scale below away from
    // zero.
    if (squash > 0.35) {
        ellipse(cx, cy, rx * 0.72, r * 0.72, pal::gold.lighter(0.2), pal::amber, r * 0.05);
        save();
        // Moving the origin to the centre first makes the scale narrow the sign about the coin's
        // middle.
        translate(cx, cy);
        scale(squash, 1);
        text("$", 0, 0, r, pal::amber.darker(0.2));
        restore();
    }
    sparkle(cx - rx * 0.45, cy - r * 0.45, r * 0.22, pal::white);
}

void Canvas::bottle(double cx, double cy, double w, double h, Rgb liquid) {
    // Glass bottle with a cork; (cx, cy) is the centre of the picture box w x h.
    double top = cy - h / 2, neckW = w * 0.34, neckH = h * 0.28, bodyTop = top + neckH + h * 0.06;
    Rgb glass = pal::sky.lighter(0.6).withAlpha(0.9);
    Rgb line = pal::ink.withAlpha(0.8);
    // Painted from cork to highlight, each layer overlapping the last. For h = 100 the body starts
    // at cy - 16 while the neck runs on to cy - 10, so the body covers the joint.
    rect(cx - neckW * 0.45, top, neckW * 0.9, h * 0.09, pal::wood);
    roundRect(cx - neckW / 2, top + h * 0.07, neckW, neckH + h * 0.05, 4, glass, line, 2);
    roundRect(cx - w / 2 + 2, bodyTop, w - 4, cy + h / 2 - bodyTop - 2, w * 0.22, glass, line, 2.5);
    // The liquid fills the lower 70% of the body space, less an 8 pixel inset: for h = 100 it
    // spans cy + 3.8 to cy + 42. The insets are fixed, so w must exceed 16 for it to have any
    // width.
    roundRect(cx - w / 2 + 8, bodyTop + (cy + h / 2 - bodyTop) * 0.3, w - 16,
              (cy + h / 2 - bodyTop) * 0.7 - 8, w * 0.18, liquid, liquid.darker(0.3), 1.5);
    ellipse(cx - w * 0.22, bodyTop + h * 0.12, w * 0.07, h * 0.08, pal::white.withAlpha(0.7));
}

}  // namespace assetgen
