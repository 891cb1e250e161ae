/*
 * Draws the ready-made parts that larger pictures are put together from: rooms, outdoor scenery,
 * shop goods, machines, people, buttons and app tiles. Each function paints straight onto the
 * Canvas it is given, using the canvas helpers and, for free curves, the cairo context beneath
 * them. Nothing is kept between calls except what is on the canvas, so later shapes cover earlier
 * ones and the order of calls is the layering. A person, for example, goes down as back hair,
 * body, arms and then head. Small variations come from a fixed number sequence, not from chance,
 * so a picture can be built again exactly.
 */
#include "tools/assetgen/ArtKit.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace assetgen::kit {

namespace {

constexpr double kPi = 3.14159265358979323846;

double rad(double deg) {
    return deg * kPi / 180.0;
}

// A cheap, fixed sequence in [0, 1): the same picture every run.
double noise(int i) {
    // Unsigned arithmetic wraps by definition, so a large or negative index is harmless here. With
    // signed integers the same multiplication could overflow, which is undefined.
    unsigned x = static_cast<unsigned>(i) * 2654435761u + 0x9E3779B9u;
    x ^= x >> 15;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    // Only the low 16 bits are kept. The largest result is 65535 / 65536, so callers can rely on
    // it staying below 1.
    return (x & 0xFFFF) / 65536.0;
}

}  // namespace

Rgb outline(double alpha) {
    return pal::ink.withAlpha(alpha);
}

// --- Light and depth ------------------------------------------------------------------------

void shadow(Canvas& g, double cx, double cy, double rx, double ry, double alpha) {
    // The glow itself is round with radius rx, and the vertical scale squashes it into an ellipse.
    // With rx 42 and ry 8 the scale is about 0.19. rx must not be zero, and the save and restore
    // keep the squash from reaching later drawing.
    g.save();
    g.translate(cx, cy);
    g.scale(1, ry / rx);
    g.radialGlow(0, 0, rx, pal::ink.withAlpha(alpha), pal::ink.withAlpha(0));
    g.restore();
}

void lightPool(Canvas& g, double cx, double cy, double r, double alpha) {
    // Both ends use a cream tint, so the light thins out without changing to another hue at its
    // rim.
    g.radialGlow(cx, cy, r, pal::cream.lighter(0.5).withAlpha(alpha), pal::cream.withAlpha(0));
}

// Darkens the picture towards its edges. The centre sits at 45% of the height, a little above the
// middle, so the lower corners turn darker than the upper ones.
void vignette(Canvas& g, double strength) {
    double w = g.w(), h = g.h();
    // The inner circle stays fully clear and the outer one lies beyond the corners. On a 1000 x
    // 600 canvas the radii are 210 and about 723, while the lower corners are about 599 from the
    // centre, so they get roughly three quarters of the strength.
    cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h * 0.45, std::min(w, h) * 0.35, w / 2, h * 0.45,
                                                     std::hypot(w, h) * 0.62);
    // Both stops carry the same ink and differ just in alpha, so the fade shows no band of another
    // colour.
    cairo_pattern_add_color_stop_rgba(p, 0, pal::ink.r, pal::ink.g, pal::ink.b, 0);
    cairo_pattern_add_color_stop_rgba(p, 1, pal::ink.r, pal::ink.g, pal::ink.b, strength);
    cairo_rectangle(g.cr(), 0, 0, w, h);
    cairo_set_source(g.cr(), p);
    cairo_fill(g.cr());
    // cairo_set_source took its own reference, so this gives up ours. Without it each call would
    // leak a pattern.
    cairo_pattern_destroy(p);
}

// --- Rooms ----------------------------------------------------------------------------------

void wall(Canvas& g, double top, double bottom, Rgb c, Paper paper) {
    // Lays the base colour first, then the paper's marks inside a clip, then a shade over both
    // near the floor. bottom is expected to lie below top.
    double w = g.w();
    g.verticalGradient(0, top, w, bottom - top, c.lighter(0.35), c);
    Rgb mark = pal::white.withAlpha(0.22);
    g.save();
    // The marks may start above the wall or run past its lower edge and sides, because this clip
    // cuts them off. That is why the loops below can overshoot by a row or a column.
    cairo_rectangle(g.cr(), 0, top, w, bottom - top);
    g.clip();
    switch (paper) {
        case Paper::Plain:
            break;
        case Paper::Stripes:
            // Each 48 unit repeat has a pale band from 0 to 22 and a thin darker line from 33 to
            // 36, close to the middle of the gap that is left.
            for (double x = 0; x < w; x += 48) g.rect(x, top, 22, bottom - top, mark);
            for (double x = 33; x < w; x += 48)
                g.rect(x, top, 3, bottom - top, c.darker(0.08).withAlpha(0.5));
            break;
        case Paper::Dots:
            for (int row = 0; top + row * 46 < bottom; ++row)
                for (double x = (row % 2) * 26; x < w + 26; x += 52)
                    g.circle(x, top + 20 + row * 46, 6, mark);
            break;
        case Paper::Diamonds:
            for (int row = 0; top + row * 60 < bottom + 60; ++row)
                for (double x = (row % 2) * 35; x < w + 70; x += 70) {
                    // Odd rows are shifted by 35, half of the 70 unit spacing, which makes the
                    // staggered pattern. The first row is centred on the wall's top edge, so the
                    // clip leaves just its lower halves.
                    double y = top + row * 60;
                    g.polygon({{x, y - 16}, {x + 10, y}, {x, y + 16}, {x - 10, y}}, mark);
                }
            break;
        case Paper::Hearts:
            for (int row = 0; top + row * 64 < bottom + 64; ++row)
                for (double x = 30 + (row % 2) * 40; x < w + 40; x += 80)
                    g.heart(x, top + 30 + row * 64, 18, mark);
            break;
    }
    // The clip has to go before the shade is painted, and the restore must pair with the save
    // above the switch whichever paper was chosen.
    g.restore();
    // The wall darkens towards the floor, where less light reaches.
    g.verticalGradient(0, bottom - (bottom - top) * 0.35, w, (bottom - top) * 0.35, pal::ink.withAlpha(0),
                       pal::ink.withAlpha(0.1));
}

// Paints a plank floor in perspective from top down to the canvas edge. top must lie above the
// bottom edge, since the floor's height ends up as a divisor below.
void floorBoards(Canvas& g, double top, Rgb wood) {
    double w = g.w(), h = g.h();
    g.verticalGradient(0, top, w, h - top, wood.darker(0.12), wood.lighter(0.12));
    // Joints run towards a vanishing point far above the middle.
    double vx = w / 2, vy = top - (h - top) * 2.2;
    // Joints are w / 7 apart at the bottom edge and go well past both sides. They close in on the
    // way up, and the outermost still ends 0.79 w from the middle, beyond the half width of 0.5 w,
    // so the upper corners are not left bare.
    for (int i = -8; i <= 8; ++i) {
        double xb = w / 2 + i * w / 7.0;
        // The share of the way from the vanishing point to the bottom edge at which the floor
        // begins. With top 400 and h 600, vy is -40 and t is 440 / 640 = 0.6875, so joints stand
        // at about 69% of their bottom spacing there.
        double t = (top - vy) / (h - vy);
        double xt = vx + (xb - vx) * t;
        g.line(xt, top, xb, h, 2.5, wood.darker(0.3).withAlpha(0.55));
    }
    // Board ends, staggered.
    for (int row = 0; row < 4; ++row) {
        // The two factors put the rows at about 0.13, 0.33, 0.58 and 0.89 of the floor's depth.
        // The gaps grow towards the viewer, as perspective asks.
        double y = top + (h - top) * (0.18 + row * 0.22) * (0.7 + row * 0.12);
        if (y >= h) break;
        for (int i = -8; i <= 8; ++i) {
            // Marks one board in three and moves the choice along by one board per row. A negative
            // remainder also counts as true, so boards left of the middle are skipped correctly
            // too.
            if ((i + row) % 3) continue;
            // The extra half step lands midway between two joints. The mark is then pulled towards
            // the vanishing point just as the joints are, so it stays on its board.
            double xb = w / 2 + (i + 0.5) * w / 7.0;
            double t = (y - vy) / (h - vy);
            double x = vx + (xb - vx) * t;
            // The marks are 3, 6, 9 and 12 units long from the far row to the near one, which adds
            // to the depth.
            g.line(x, y, x, y + 3 + row * 3, 2, wood.darker(0.3).withAlpha(0.45));
        }
    }
    // Skirting board and the shadow it throws.
    g.rect(0, top - 16, w, 18, wood.lighter(0.35));
    g.rect(0, top - 16, w, 4, pal::white.withAlpha(0.35));
    g.line(0, top + 1, w, top + 1, 3, wood.darker(0.45));
    // The skirting board reaches from top - 16 to top + 2, over the upper ends of the joints, and
    // the shadow starts exactly where it stops.
    g.verticalGradient(0, top + 2, w, 24, pal::ink.withAlpha(0.18), pal::ink.withAlpha(0));
}

// Paints a chequered floor in perspective. Colour a covers the ground and just the b tiles are
// drawn on it, so there are no seams to show between neighbours of colour a.
void floorTiles(Canvas& g, double top, Rgb a, Rgb b) {
    double w = g.w(), h = g.h();
    g.rect(0, top, w, h - top, a);
    double vx = w / 2, vy = top - (h - top) * 1.6;
    // Takes an x measured on the bottom edge and gives its place at height y on the line to the
    // vanishing point. Corners shared by neighbouring tiles go through the same formula and
    // therefore meet.
    auto xAt = [&](double xb, double y) { return vx + (xb - vx) * (y - vy) / (h - vy); };
    const int cols = 8;
    std::vector<double> rows = {top};
    // Rows get 1.25 times deeper towards the viewer. As shares of the floor their edges are 0,
    // 0.16, 0.36, 0.61, 0.92 and 1.31, so five rows are enough. If top is not above the bottom
    // edge the list keeps one entry and no tile is drawn.
    for (double step = (h - top) * 0.16; rows.back() < h; step *= 1.25) rows.push_back(rows.back() + step);
    for (size_t r = 0; r + 1 < rows.size(); ++r)
        for (int c = -cols; c < cols; ++c) {
            // Draws where column plus row is odd. The test compares with zero rather than one
            // because the remainder of a negative odd sum is -1.
            if ((c + static_cast<int>(r)) % 2 == 0) continue;
            double x0 = w / 2 + c * w / 5.0, x1 = x0 + w / 5.0;
            // The last row edge lies past the canvas, so it is cut back to h. The tile is then
            // shortened along its own sides, as xAt is given the shortened height.
            double y0 = rows[r], y1 = std::min(rows[r + 1], h);
            g.polygon({{xAt(x0, y0), y0}, {xAt(x1, y0), y0}, {xAt(x1, y1), y1}, {xAt(x0, y1), y1}}, b);
        }
    g.verticalGradient(0, top, w, (h - top) * 0.5, pal::ink.withAlpha(0.12), pal::ink.withAlpha(0));
    // The skirting goes on after the tiles and overlaps them by two units, which hides the upper
    // edge of the far row.
    g.rect(0, top - 14, w, 16, b.darker(0.25));
    g.rect(0, top - 14, w, 4, pal::white.withAlpha(0.3));
}

// x, y, w and h give the glass area. The frame, sill, curtains and rod reach beyond it by fixed
// amounts, up to 40 units at each side, so leave room for them on the wall.
void window(Canvas& g, double x, double y, double w, double h, Rgb curtain) {
    // The light it lets in, on the wall round it.
    lightPool(g, x + w / 2, y + h * 0.6, std::max(w, h) * 1.1, 0.3);
    g.roundRect(x - 10, y - 10, w + 20, h + 20, 14, pal::white, outline(0.5), 3);
    // Sky, sun, cloud and hills are kept inside the rounded pane by this clip.
    g.save();
    g.roundRectPath(x, y, w, h, 8);
    g.clip();
    g.verticalGradient(x, y, w, h, pal::sky.darker(0.05), pal::sky.lighter(0.65));
    g.circle(x + w * 0.78, y + h * 0.22, std::min(w, h) * 0.12, pal::gold.lighter(0.4));
    double cs = std::min(w, h) * 0.16;
    g.ellipse(x + w * 0.3, y + h * 0.3, cs, cs * 0.45, pal::white.withAlpha(0.95));
    g.ellipse(x + w * 0.3 - cs * 0.6, y + h * 0.3 + cs * 0.1, cs * 0.6, cs * 0.35,
              pal::white.withAlpha(0.95));
    g.ellipse(x + w * 0.3 + cs * 0.6, y + h * 0.3 + cs * 0.1, cs * 0.6, cs * 0.35,
              pal::white.withAlpha(0.95));
    // Far hills.
    cairo_t* cr = g.cr();
    // The path goes down to the lower corners and closes there, so the fill covers the space below
    // the skyline as well as the curve itself.
    cairo_move_to(cr, x, y + h);
    cairo_line_to(cr, x, y + h * 0.78);
    cairo_curve_to(cr, x + w * 0.3, y + h * 0.6, x + w * 0.55, y + h * 0.85, x + w, y + h * 0.7);
    cairo_line_to(cr, x + w, y + h);
    cairo_close_path(cr);
    g.fillPath(pal::mint.darker(0.05));
    // Ends the pane's clip. The bars, sill and curtains that follow lie partly outside the glass
    // and would be cut off otherwise.
    g.restore();
    // Panes and sill.
    g.line(x + w / 2, y, x + w / 2, y + h, 7, pal::white);
    g.line(x, y + h * 0.48, x + w, y + h * 0.48, 7, pal::white);
    g.roundRect(x - 22, y + h + 6, w + 44, 16, 6, pal::white, outline(0.45), 2.5);
    g.rect(x - 16, y + h + 22, w + 32, 8, pal::ink.withAlpha(0.1));
    // Curtains gathered at the sides.
    for (int side = 0; side < 2; ++side) {
        // One curtain shape serves both sides. dir is 1 on the left and -1 on the right, and each
        // horizontal offset is multiplied by it, so the curtain hangs from its own side and opens
        // towards the middle.
        double sx = side ? x + w + 14 : x - 14, dir = side ? -1 : 1;
        cairo_move_to(cr, sx - dir * 16, y - 22);
        cairo_line_to(cr, sx + dir * w * 0.26, y - 22);
        cairo_curve_to(cr, sx + dir * w * 0.2, y + h * 0.35, sx + dir * 4, y + h * 0.5, sx + dir * 10,
                       y + h * 0.62);
        cairo_curve_to(cr, sx + dir * 18, y + h * 0.8, sx + dir * 10, y + h, sx - dir * 12, y + h + 18);
        cairo_close_path(cr);
        // Both gradient ends have the same y, so the colour changes across the curtain and not
        // down it.
        g.gradientPath({sx - dir * 16, 0}, {sx + dir * w * 0.26, 0}, curtain.darker(0.1),
                       curtain.lighter(0.2), curtain.darker(0.4), 2.5);
        g.line(sx + dir * 2, y + h * 0.58, sx + dir * 22, y + h * 0.6, 6, pal::gold);
    }
    // The rod covers y - 30 to y - 18 while the curtains begin at y - 22. Drawing it last hides
    // their straight top edges.
    g.roundRect(x - 40, y - 30, w + 80, 12, 6, pal::wood.darker(0.1), outline(0.5), 2);
}

// Hangs a framed picture with its top left corner at x, y. The cord and its nail go up to 14 units
// above that, plus the nail's radius.
void wallPicture(Canvas& g, double x, double y, double w, double h, Rgb frame, bool heart) {
    g.rect(x + 6, y + 8, w, h, pal::ink.withAlpha(0.12));
    g.roundRect(x, y, w, h, 6, frame, frame.darker(0.4), 3);
    g.rect(x + w * 0.12, y + h * 0.12, w * 0.76, h * 0.76, pal::cream);
    if (heart) {
        g.heart(x + w / 2, y + h / 2, std::min(w, h) * 0.45, pal::rose, pal::white, 2);
    } else {
        // The hills are whole circles. The right one reaches 1.25 w from the left side, so without
        // the clip it would spill over the frame and onto the wall.
        g.save();
        cairo_rectangle(g.cr(), x + w * 0.12, y + h * 0.12, w * 0.76, h * 0.76);
        g.clip();
        g.verticalGradient(x, y + h * 0.12, w, h * 0.5, pal::sky.lighter(0.3), pal::sky.lighter(0.7));
        g.circle(x + w * 0.35, y + h * 0.95, w * 0.45, pal::mint);
        g.circle(x + w * 0.85, y + h * 1.0, w * 0.4, pal::teal.lighter(0.3));
        g.circle(x + w * 0.7, y + h * 0.3, w * 0.08, pal::gold);
        g.restore();
    }
    g.line(x + w / 2, y - 14, x + w * 0.2, y + 2, 2, outline(0.5));
    g.line(x + w / 2, y - 14, x + w * 0.8, y + 2, 2, outline(0.5));
    g.circle(x + w / 2, y - 14, 3, pal::gold);
}

void wallClock(Canvas& g, double cx, double cy, double r) {
    shadow(g, cx + 4, cy + 6, r * 1.1, r * 1.1, 0.15);
    g.circle(cx, cy, r, pal::wood, pal::brown.darker(0.2), 3);
    g.circle(cx, cy, r * 0.82, pal::cream, outline(0.4), 1.5);
    for (int i = 0; i < 12; ++i) {
        // Sine for x and minus cosine for y put 0 degrees at the top and turn clockwise, the way a
        // clock is read.
        double a = rad(i * 30);
        // Marks at 12, 3, 6 and 9 are twice as long as the others. They grow inwards from 0.72 r,
        // so their outer ends stay on one circle.
        double len = i % 3 ? 0.08 : 0.16;
        g.line(cx + std::sin(a) * r * 0.72, cy - std::cos(a) * r * 0.72, cx + std::sin(a) * r * (0.72 - len),
               cy - std::cos(a) * r * (0.72 - len), i % 3 ? 1.5 : 3, pal::ink.withAlpha(0.7));
    }
    // The short hand points about 60 degrees right of the top and the long one slightly left of
    // it, so the clock reads close to two o'clock. The time is fixed.
    g.line(cx, cy, cx + r * 0.35, cy - r * 0.2, 4, pal::ink);
    g.line(cx, cy, cx - r * 0.1, cy - r * 0.6, 3, pal::ink);
    g.circle(cx, cy, r * 0.08, pal::rose);
}

// The cord starts at cordTop and the lamp hangs from its end. s sizes the shade and the glow,
// while cordLength changes just the height at which they hang.
void pendantLamp(Canvas& g, double cx, double cordTop, double cordLength, double s, Rgb shade) {
    double y = cordTop + cordLength;
    // The glow goes down first so that the cord and the shade stay crisp on top of it. Its radius
    // is 3.2 s, far wider than the shade itself.
    g.radialGlow(cx, y + s * 0.7, s * 3.2, pal::gold.lighter(0.6).withAlpha(0.35), pal::gold.withAlpha(0));
    g.line(cx, cordTop, cx, y, 3, outline(0.6));
    g.roundRect(cx - s * 0.12, y - 2, s * 0.24, s * 0.16, 3, pal::silver.darker(0.2));
    cairo_t* cr = g.cr();
    cairo_move_to(cr, cx - s * 0.22, y + s * 0.1);
    cairo_line_to(cr, cx + s * 0.22, y + s * 0.1);
    cairo_curve_to(cr, cx + s * 0.4, y + s * 0.3, cx + s * 0.6, y + s * 0.5, cx + s * 0.62, y + s * 0.62);
    cairo_line_to(cr, cx - s * 0.62, y + s * 0.62);
    cairo_curve_to(cr, cx - s * 0.6, y + s * 0.5, cx - s * 0.4, y + s * 0.3, cx - s * 0.22, y + s * 0.1);
    cairo_close_path(cr);
    g.gradientPath({cx - s * 0.6, 0}, {cx + s * 0.6, 0}, shade.lighter(0.25), shade.darker(0.15),
                   outline(0.7), 2.5);
    // Goes on after the shade and is centred just below its rim at 0.62 s, so the bright underside
    // shows over the edge.
    g.ellipse(cx, y + s * 0.64, s * 0.26, s * 0.1, pal::gold.lighter(0.7));
    // Scalloped trim.
    for (int i = 0; i < 6; ++i)
        g.circle(cx - s * 0.52 + i * s * 0.208, y + s * 0.66, s * 0.07, shade.darker(0.2));
}

// baseY is the floor line that the pot stands on. The leaves are drawn before the pot, which then
// hides the place where they meet.
void pottedPlant(Canvas& g, double cx, double baseY, double s, Rgb pot) {
    shadow(g, cx, baseY, s * 0.42, s * 0.08);
    double potTop = baseY - s * 0.38;
    for (int i = 0; i < 7; ++i) {
        // Seven leaves fan out from -70 to 68 degrees, measured from straight up. Their lengths
        // run from 0.45 s to just under 0.65 s and are the same for each plant, since the noise
        // index depends on the leaf alone.
        double a = rad(-70 + i * 23);
        double len = s * (0.45 + 0.2 * noise(i + 31));
        double tx = cx + std::sin(a) * len, ty = potTop - std::cos(a) * len;
        g.save();
        // The origin moves to the middle of the leaf and turns by the leaf's own angle. An upright
        // ellipse with a half height of len / 2 then runs exactly from the rim to the tip.
        g.translate((cx + tx) / 2, (potTop + ty) / 2);
        g.rotate(-70 + i * 23);
        g.ellipse(0, 0, s * 0.09, len / 2, i % 2 ? pal::teal : pal::teal.lighter(0.25), pal::teal.darker(0.4),
                  2);
        g.line(0, -len / 2 + 4, 0, len / 2 - 4, 1.5, pal::teal.darker(0.35).withAlpha(0.6));
        g.restore();
    }
    g.polygon(
        {{cx - s * 0.26, potTop}, {cx + s * 0.26, potTop}, {cx + s * 0.19, baseY}, {cx - s * 0.19, baseY}},
        pot, pot.darker(0.4), 2.5);
    g.roundRect(cx - s * 0.3, potTop - s * 0.02, s * 0.6, s * 0.09, 4, pot.lighter(0.2), pot.darker(0.4),
                2.5);
    g.line(cx - s * 0.12, potTop + s * 0.14, cx - s * 0.14, baseY - s * 0.06, 3, pal::white.withAlpha(0.35));
}

void rug(Canvas& g, double cx, double cy, double rx, double ry, Rgb c) {
    // The shadow is a little larger than the rug and sits slightly lower, so a soft edge shows
    // beneath the near side.
    shadow(g, cx, cy + ry * 0.15, rx * 1.05, ry * 1.1, 0.15);
    g.ellipse(cx, cy, rx, ry, c, c.darker(0.3), 3);
    // The fill is fully transparent, so this adds just a ring. The same trick draws outlines
    // without a fill elsewhere in these functions.
    g.ellipse(cx, cy, rx * 0.8, ry * 0.78, pal::white.withAlpha(0), pal::white.withAlpha(0.6), 4);
    g.ellipse(cx, cy, rx * 0.55, ry * 0.52, c.lighter(0.25));
    for (int i = 0; i < 8; ++i) {
        double a = rad(i * 45);
        // The hearts sit at 0.68 rx and 0.66 ry, between the inner ellipse and the pale ring.
        // Using the smaller radius for their size keeps them from touching on a flat rug.
        g.heart(cx + std::cos(a) * rx * 0.68, cy + std::sin(a) * ry * 0.66, std::min(rx, ry) * 0.16,
                pal::white.withAlpha(0.6));
    }
}

void valance(Canvas& g, double depth, Rgb c) {
    double w = g.w();
    // Aims at one fold for each 110 units, but at least three. A canvas 800 wide gets 7 folds and
    // one 200 wide gets 3.
    const int folds = std::max(3, static_cast<int>(w / 110));
    cairo_t* cr = g.cr();
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w, 0);
    cairo_line_to(cr, w, depth * 0.6);
    // The path has reached the right side by now, so the scallops are laid from right to left and
    // each starts where the last one ended. Counting from the left would drag lines across the
    // cloth.
    for (int i = 0; i < folds; ++i) {
        double x0 = w - i * w / folds, x1 = x0 - w / folds;
        // The control points at 1.2 depth are not reached. The curve starts and ends at 0.6 depth
        // and is lowest at 0.25 * 0.6 + 0.75 * 1.2 = 1.05 depth.
        cairo_curve_to(cr, x0 - w / folds * 0.1, depth * 1.2, x1 + w / folds * 0.1, depth * 1.2, x1,
                       depth * 0.6);
    }
    cairo_close_path(cr);
    g.gradientPath({0, 0}, {0, depth}, c.darker(0.1), c.lighter(0.15), c.darker(0.4), 3);
    // There is one ball more than there are folds, because both outer ends get one as well as each
    // join between two scallops.
    for (int i = 0; i <= folds; ++i)
        g.circle(i * w / folds, depth * 0.62, 7, pal::gold, pal::amber.darker(0.3), 2);
    g.rect(0, 0, w, depth * 0.18, pal::gold.darker(0.05));
}

void drape(Canvas& g, double side, double top, double bottom, double width, double tieY, Rgb c) {
    // side is meant to be -1 for the left edge or 1 for the right. It also scales the horizontal
    // offsets through in, so another size would stretch the cloth.
    double edge = side < 0 ? 0 : g.w();
    double in = -side;  // towards the middle
    cairo_t* cr = g.cr();
    // The outer edge lies 10 units off the canvas, which keeps its outline out of the picture.
    cairo_move_to(cr, edge - in * 10, top);
    cairo_line_to(cr, edge + in * width, top);
    // The cloth narrows from its full width at the top to 0.4 of it at the tie and then widens to
    // 0.8 at the bottom. tieY should lie between top and bottom.
    cairo_curve_to(cr, edge + in * width * 0.9, top + (tieY - top) * 0.6, edge + in * width * 0.35, tieY - 20,
                   edge + in * width * 0.4, tieY);
    cairo_curve_to(cr, edge + in * width * 0.45, tieY + 40, edge + in * width * 0.9, bottom - 60,
                   edge + in * width * 0.8, bottom);
    cairo_line_to(cr, edge - in * 10, bottom);
    cairo_close_path(cr);
    g.gradientPath({edge, 0}, {edge + in * width, 0}, c.darker(0.15), c.lighter(0.2), c.darker(0.45), 3);
    for (int i = 1; i < 4; ++i) {
        double f = i / 4.0;
        cairo_move_to(cr, edge + in * width * f, top);
        // The three fold lines are spread over the top but squeeze together at the tie, at 0.27,
        // 0.30 and 0.33 of the width. They therefore stay inside the cloth, whose edge there is at
        // 0.4.
        cairo_curve_to(cr, edge + in * width * f * 0.8, top + (tieY - top) * 0.6, edge + in * width * 0.38,
                       tieY - 10, edge + in * width * 0.4 * (0.6 + f * 0.3), tieY);
        cairo_curve_to(cr, edge + in * width * 0.4, tieY + 40, edge + in * width * f * 0.85, bottom - 60,
                       edge + in * width * f * 0.8, bottom);
        g.strokePath(2.5, c.darker(0.3).withAlpha(0.5));
    }
    // The band must start at its left end whichever side it is on. For a right drape 100 wide on
    // an 800 canvas that is 800 - 46 - 4 = 750. The left drape starts at -4.
    g.roundRect(std::min(edge, edge + in * width * 0.46) - 4, tieY - 9, width * 0.46 + 8, 18, 9, pal::gold,
                pal::amber.darker(0.3), 2);
    g.circle(edge + in * width * 0.42, tieY + 14, 9, pal::gold, pal::amber.darker(0.3), 2);
}

void fairyLights(Canvas& g, double x1, double y1, double x2, double y2, double sag, int bulbs) {
    // 4 t (1 - t) is 0 at both ends and 1 halfway, so the cord meets its two end points and hangs
    // by exactly sag in the middle.
    auto at = [&](double t) { return Pt{x1 + (x2 - x1) * t, y1 + (y2 - y1) * t + sag * 4 * t * (1 - t)}; };
    std::vector<Pt> cord;
    for (int i = 0; i <= 24; ++i) cord.push_back(at(i / 24.0));
    g.polyline(cord, 2, pal::teal.darker(0.3));
    const Rgb colours[4] = {pal::gold, pal::pink, pal::mint, pal::sky};
    for (int i = 0; i < bulbs; ++i) {
        // Each bulb sits in the middle of its equal share of the cord. Four bulbs come at 0.125,
        // 0.375, 0.625 and 0.875, so none lands on a fixing point. With no bulbs just the cord is
        // drawn.
        Pt p = at((i + 0.5) / bulbs);
        Rgb c = colours[i % 4];
        g.radialGlow(p.x, p.y + 8, 18, c.lighter(0.4).withAlpha(0.6), c.withAlpha(0));
        g.ellipse(p.x, p.y + 8, 5, 7, c.lighter(0.3), c.darker(0.3), 1.2);
    }
}

// The case is built from back to front: wooden frame, velvet, shade under the top edge, jewels and
// finally the glass over them. The frame stands out 8 units around the given area.
void displayCase(Canvas& g, double x, double y, double w, double h, Rgb velvet) {
    g.roundRect(x - 8, y - 8, w + 16, h + 16, 10, pal::wood.darker(0.15), pal::brown.darker(0.3), 3);
    g.roundRect(x, y, w, h, 6, velvet.darker(0.15));
    g.verticalGradient(x, y, w, h * 0.4, pal::ink.withAlpha(0.2), pal::ink.withAlpha(0));
    // Rings on little cushions, a necklace between them.
    int items = std::max(2, static_cast<int>(w / 70));
    // There is about one piece for each 70 units of width and at least two, so even a narrow case
    // shows a ring and a necklace.
    for (int i = 0; i < items; ++i) {
        double cx = x + w * (i + 0.5) / items, cy = y + h * 0.62;
        if (i % 2) {
            // Starts a fresh sub-path. cairo_arc would otherwise join a leftover current point to
            // the start of the arc with a straight line. The other bare arcs in these functions do
            // the same.
            cairo_new_sub_path(g.cr());
            // Cairo's angles grow clockwise on screen from the right, so 25 to 155 degrees is the
            // lower part of the circle. It hangs like a chain, and the gem sits at its lowest
            // point.
            cairo_arc(g.cr(), cx, cy - h * 0.28, h * 0.3, rad(25), rad(155));
            g.strokePath(3, pal::gold);
            g.gem(cx, cy + h * 0.06, h * 0.2, i % 4 == 1 ? pal::teal : pal::rose);
        } else {
            g.ellipse(cx, cy + h * 0.12, w / items * 0.3, h * 0.1, velvet.lighter(0.25));
            g.ring(cx, cy, h * 0.1, 3, pal::gold);
            // Even pieces leave 0 or 2 after division by 4 and odd ones 1 or 3, so the two gem
            // colours of each kind take turns.
            g.gem(cx, cy - h * 0.14, h * 0.14, i % 4 == 0 ? pal::violet.lighter(0.3) : pal::sky);
        }
    }
    // Glass: a sheen and two bright streaks.
    g.rect(x, y, w, h, pal::sky.lighter(0.7).withAlpha(0.18));
    // The lower corners lie further left than the upper ones, which gives both streaks the same
    // slant, like one reflection broken in two.
    g.polygon({{x + w * 0.1, y}, {x + w * 0.22, y}, {x + w * 0.08, y + h}, {x - w * 0.04 + 4, y + h}},
              pal::white.withAlpha(0.3));
    g.polygon({{x + w * 0.28, y}, {x + w * 0.32, y}, {x + w * 0.18, y + h}, {x + w * 0.14, y + h}},
              pal::white.withAlpha(0.3));
    g.roundRect(x, y, w, h, 6, pal::white.withAlpha(0), pal::white.withAlpha(0.7), 2);
}

// --- Outdoors -------------------------------------------------------------------------------

void sun(Canvas& g, double cx, double cy, double r) {
    g.radialGlow(cx, cy, r * 2.6, pal::gold.lighter(0.5).withAlpha(0.55), pal::gold.withAlpha(0));
    for (int i = 0; i < 12; ++i) {
        double a = rad(i * 30);
        // Rays start at 1.2 r and end at 1.55 r. This leaves a gap around the disc and keeps them
        // well inside the glow, which ends at 2.6 r.
        g.line(cx + std::cos(a) * r * 1.2, cy + std::sin(a) * r * 1.2, cx + std::cos(a) * r * 1.55,
               cy + std::sin(a) * r * 1.55, r * 0.14, pal::gold.withAlpha(0.8));
    }
    g.circle(cx, cy, r, pal::gold.lighter(0.25), pal::amber, 3);
    g.circle(cx - r * 0.3, cy - r * 0.3, r * 0.3, pal::white.withAlpha(0.35));
}

void cloud(Canvas& g, double x, double y, double s) {
    Rgb c = pal::white.withAlpha(0.95);
    // The bluish underside comes first and reaches lower and wider than the white puffs, so just a
    // soft rim of it stays visible.
    g.ellipse(x + s * 0.08, y + s * 0.2, s * 1.2, s * 0.3, pal::sky.darker(0.1).withAlpha(0.25));
    g.ellipse(x, y, s, s * 0.5, c);
    g.ellipse(x - s * 0.6, y + s * 0.15, s * 0.6, s * 0.35, c);
    g.ellipse(x + s * 0.6, y + s * 0.15, s * 0.6, s * 0.35, c);
    g.ellipse(x - s * 0.2, y - s * 0.25, s * 0.45, s * 0.35, c);
}

// Draws one band of hills that fills the canvas down to its bottom edge. Far bands must therefore
// be drawn before near ones. The same seed gives the same skyline again.
void hills(Canvas& g, double top, double height, Rgb c, int seed) {
    double w = g.w(), h = g.h();
    cairo_t* cr = g.cr();
    cairo_move_to(cr, 0, h);
    const int bumps = std::max(3, static_cast<int>(w / 260));
    double y0 = top + height * noise(seed);
    cairo_line_to(cr, 0, y0);
    for (int i = 0; i < bumps; ++i) {
        double x0 = w * i / bumps, x1 = w * (i + 1) / bumps;
        // The valleys between the bumps fall from top to just under top + height. Each bump ends
        // on the number that the next one begins with, so the skyline has no steps.
        double y1 = top + height * noise(seed + i + 1);
        // The control points lie at or above top, so each stretch arches upwards between two
        // valleys. The offsets 40 and 80 pick other noise values than the valleys use, as long as
        // there are fewer than 40 bumps.
        cairo_curve_to(cr, x0 + (x1 - x0) * 0.35, top - height * 0.2 * noise(seed + 40 + i),
                       x1 - (x1 - x0) * 0.35, top - height * 0.15 * noise(seed + 80 + i), x1, y1);
    }
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    g.gradientPath({0, top}, {0, top + height * 2.5}, c.lighter(0.12), c.darker(0.1));
}

// baseY is the ground under the trunk and s is roughly the tree's height. The crown's top is at
// about 1.12 s.
void tree(Canvas& g, double cx, double baseY, double s, Rgb leaves) {
    shadow(g, cx, baseY, s * 0.45, s * 0.08);
    g.roundRect(cx - s * 0.07, baseY - s * 0.5, s * 0.14, s * 0.5, s * 0.05, pal::brown,
                pal::brown.darker(0.35), 2);
    double cy = baseY - s * 0.72;
    g.circle(cx - s * 0.22, cy + s * 0.08, s * 0.26, leaves.darker(0.1), leaves.darker(0.4), 2.5);
    g.circle(cx + s * 0.22, cy + s * 0.08, s * 0.26, leaves.darker(0.1), leaves.darker(0.4), 2.5);
    // The middle ball covers the inner outlines of the two darker ones behind it, and the three
    // read as a single crown.
    g.circle(cx, cy - s * 0.08, s * 0.32, leaves, leaves.darker(0.4), 2.5);
    g.circle(cx - s * 0.1, cy - s * 0.18, s * 0.1, leaves.lighter(0.35));
    for (int i = 0; i < 3; ++i)
        g.circle(cx + (noise(i + 3) - 0.5) * s * 0.5, cy + (noise(i + 9) - 0.3) * s * 0.3, s * 0.04,
                 pal::coral);
}

void flowers(Canvas& g, double cx, double cy, double spread, int count, int seed) {
    const Rgb colours[4] = {pal::pink, pal::white, pal::gold, pal::lilac};
    for (int i = 0; i < count; ++i) {
        // Each flower takes two neighbouring noise values, one for x and one for y. The bed
        // reaches spread to either side but just 0.3 spread up and down, so it looks flat on the
        // ground.
        double x = cx + (noise(seed + i * 2) - 0.5) * spread * 2,
               y = cy + (noise(seed + i * 2 + 1) - 0.5) * spread * 0.6;
        double s = 5 + 3 * noise(seed + i + 50);
        g.line(x, y, x, y + s * 1.6, 2, pal::teal.darker(0.2));
        for (int p = 0; p < 5; ++p) {
            double a = rad(p * 72);
            // The colour index comes from seed + i, so seed must not be negative, because a
            // negative remainder would index before the array.
            g.circle(x + std::cos(a) * s * 0.6, y + std::sin(a) * s * 0.6, s * 0.5, colours[(seed + i) % 4]);
        }
        g.circle(x, y, s * 0.35, pal::amber);
    }
}

// Draws one article standing on baseY and centred on cx. s sets its size, c is the colour that
// varies between articles, and the remaining colours are fixed for each kind.
void good(Canvas& g, Good kind, double cx, double baseY, double s, Rgb c) {
    Rgb line = outline(0.7);
    // Lines thin out with the article but not below 1.5, a limit reached when s is under about 43.
    double lw = std::max(1.5, s * 0.035);
    switch (kind) {
        case Good::Jar: {
            g.roundRect(cx - s * 0.32, baseY - s * 0.8, s * 0.64, s * 0.8, s * 0.14,
                        pal::sky.lighter(0.7).withAlpha(0.85), line, lw);
            // Gems 0 to 2 form the lower row and 3 and 4 start a second one, through i % 3 for the
            // column and i / 3 for the row. The upper row has a free place at the right.
            for (int i = 0; i < 5; ++i)
                g.gem(cx - s * 0.18 + (i % 3) * s * 0.18, baseY - s * 0.16 - (i / 3) * s * 0.2, s * 0.2,
                      i % 2 ? c : c.lighter(0.3));
            g.roundRect(cx - s * 0.36, baseY - s * 0.96, s * 0.72, s * 0.18, 4, pal::wood, line, lw);
            g.line(cx - s * 0.2, baseY - s * 0.7, cx - s * 0.2, baseY - s * 0.35, lw * 1.5,
                   pal::white.withAlpha(0.6));
            break;
        }
        case Good::GiftBox:
            g.roundRect(cx - s * 0.45, baseY - s * 0.7, s * 0.9, s * 0.7, 4, c, line, lw);
            g.roundRect(cx - s * 0.5, baseY - s * 0.82, s, s * 0.16, 4, c.lighter(0.2), line, lw);
            // The ribbon goes over both box and lid in one piece, so it has to follow them.
            g.rect(cx - s * 0.07, baseY - s * 0.82, s * 0.14, s * 0.82, pal::gold);
            g.ellipse(cx - s * 0.16, baseY - s * 0.9, s * 0.16, s * 0.09, pal::gold, pal::amber.darker(0.2),
                      lw * 0.7);
            g.ellipse(cx + s * 0.16, baseY - s * 0.9, s * 0.16, s * 0.09, pal::gold, pal::amber.darker(0.2),
                      lw * 0.7);
            break;
        case Good::RingStand:
            g.ellipse(cx, baseY - s * 0.06, s * 0.34, s * 0.08, pal::wood.darker(0.1), line, lw);
            g.polygon({{cx - s * 0.06, baseY - s * 0.08},
                       {cx + s * 0.06, baseY - s * 0.08},
                       {cx + s * 0.03, baseY - s * 0.75},
                       {cx - s * 0.03, baseY - s * 0.75}},
                      pal::violet.lighter(0.2), line, lw);
            for (int i = 0; i < 3; ++i) {
                double y = baseY - s * (0.3 + i * 0.18);
                // The loops sit at 0.30, 0.48 and 0.66 of the size above the base. Their fill is
                // transparent, so the post stays visible through them.
                g.ellipse(cx, y, s * 0.14, s * 0.05, pal::white.withAlpha(0), pal::gold, lw * 1.6);
            }
            g.gem(cx, baseY - s * 0.84, s * 0.22, c);
            break;
        // The braces give cr a scope of its own. C++ does not let the later case labels jump past
        // its initialisation.
        case Good::Bust: {
            // A velvet neck stand wearing a necklace.
            cairo_t* cr = g.cr();
            cairo_move_to(cr, cx - s * 0.4, baseY);
            cairo_curve_to(cr, cx - s * 0.4, baseY - s * 0.35, cx - s * 0.2, baseY - s * 0.45, cx - s * 0.12,
                           baseY - s * 0.62);
            cairo_line_to(cr, cx - s * 0.12, baseY - s * 0.9);
            cairo_line_to(cr, cx + s * 0.12, baseY - s * 0.9);
            cairo_line_to(cr, cx + s * 0.12, baseY - s * 0.62);
            cairo_curve_to(cr, cx + s * 0.2, baseY - s * 0.45, cx + s * 0.4, baseY - s * 0.35, cx + s * 0.4,
                           baseY);
            cairo_close_path(cr);
            g.gradientPath({cx - s * 0.4, 0}, {cx + s * 0.4, 0}, pal::violet.lighter(0.1),
                           pal::violet.darker(0.25), line, lw);
            g.ellipse(cx, baseY - s * 0.9, s * 0.12, s * 0.04, pal::violet.lighter(0.3), line, lw * 0.7);
            cairo_new_sub_path(cr);
            cairo_arc(cr, cx, baseY - s * 0.66, s * 0.2, rad(20), rad(160));
            g.strokePath(lw * 1.4, pal::gold);
            g.gem(cx, baseY - s * 0.4, s * 0.18, c);
            break;
        }
        case Good::Vase:
            g.ellipse(cx, baseY - s * 0.28, s * 0.22, s * 0.28, c, line, lw);
            g.rect(cx - s * 0.08, baseY - s * 0.62, s * 0.16, s * 0.12, c.darker(0.1));
            for (int i = 0; i < 3; ++i) {
                // The middle flower stands 0.1 s higher than its two neighbours, and the stems
                // start from one point inside the neck.
                double x = cx + (i - 1) * s * 0.16, y = baseY - s * (0.82 + (i % 2) * 0.1);
                g.line(cx, baseY - s * 0.55, x, y, lw, pal::teal.darker(0.2));
                g.circle(x, y, s * 0.09, i == 1 ? pal::gold : pal::pink, line, lw * 0.6);
            }
            break;
        case Good::Books:
            for (int i = 0; i < 4; ++i) {
                const Rgb cs[4] = {c, pal::teal, pal::gold, pal::lilac};
                // The books differ in height between 0.75 s and 0.87 s. The noise index is the
                // book's place, so each row of books has the same outline.
                double bw = s * 0.2, bh = s * (0.75 + 0.12 * noise(i + 7));
                g.roundRect(cx - s * 0.42 + i * bw * 1.05, baseY - bh, bw, bh, 2, cs[i], line, lw * 0.8);
                g.line(cx - s * 0.42 + i * bw * 1.05 + 3, baseY - bh * 0.8,
                       cx - s * 0.42 + i * bw * 1.05 + bw - 3, baseY - bh * 0.8, lw,
                       pal::white.withAlpha(0.6));
            }
            break;
        case Good::Bottle:
            g.bottle(cx, baseY - s / 2, s * 0.5, s, c);
            break;
        case Good::GemDish:
            g.gem(cx - s * 0.2, baseY - s * 0.32, s * 0.3, c);
            g.gem(cx + s * 0.2, baseY - s * 0.32, s * 0.3, c.lighter(0.35));
            g.gem(cx, baseY - s * 0.46, s * 0.3, pal::gold);
            // The dish comes after the gems and hides their lower parts, so they seem to lie in
            // it.
            g.ellipse(cx, baseY - s * 0.12, s * 0.46, s * 0.13, pal::silver, line, lw);
            g.ellipse(cx, baseY - s * 0.16, s * 0.36, s * 0.07, pal::white.withAlpha(0.5));
            break;
        case Good::Mirror:
            g.rect(cx - s * 0.04, baseY - s * 0.35, s * 0.08, s * 0.3, pal::gold.darker(0.1));
            g.ellipse(cx, baseY - s * 0.04, s * 0.24, s * 0.05, pal::gold, line, lw);
            // The frame is a full gold ellipse and the glass a smaller one on top, so the rim is
            // simply what stays uncovered.
            g.ellipse(cx, baseY - s * 0.64, s * 0.28, s * 0.32, pal::gold, line, lw);
            g.ellipse(cx, baseY - s * 0.64, s * 0.21, s * 0.25, pal::sky.lighter(0.5));
            g.line(cx - s * 0.1, baseY - s * 0.78, cx - s * 0.02, baseY - s * 0.86, lw * 1.5, pal::white);
            break;
    }
}

// y is the upper edge of the board and x its left end. The brackets reach 36 units below y. An
// empty list of goods gives a bare board, and the division by its size is then not reached.
void shelf(Canvas& g, double x, double y, double w, Rgb wood, const std::vector<Stock>& goods) {
    // Goods first, the board's front edge then hides their feet a little.
    for (size_t i = 0; i < goods.size(); ++i) {
        // Each article stands in the middle of an equal share of the board. Three goods on a board
        // 300 wide are centred at 50, 150 and 250.
        double cx = x + w * (i + 0.5) / goods.size();
        shadow(g, cx + 6, y - 2, goods[i].size * 0.4, 5, 0.22);
        // The feet are placed 2 units below the board's upper edge, and the board drawn afterwards
        // covers them.
        good(g, goods[i].kind, cx, y + 2, goods[i].size, goods[i].colour);
    }
    g.rect(x + 8, y + 14, w - 16, 10, pal::ink.withAlpha(0.12));
    g.roundRect(x, y, w, 14, 4, wood, wood.darker(0.45), 2.5);
    g.rect(x + 3, y + 2, w - 6, 3, pal::white.withAlpha(0.35));
    // The brackets stand 14% in from each end. Both slant the same way, with the straight side on
    // the right.
    for (double bx : {x + w * 0.14, x + w * 0.86}) {
        g.polygon({{bx - 5, y + 13}, {bx + 5, y + 13}, {bx + 5, y + 36}}, wood.darker(0.2), wood.darker(0.5),
                  2);
    }
}

// --- Machines -------------------------------------------------------------------------------

void machineBody(Canvas& g, double x, double y, double w, double h, double r, Rgb c) {
    // Layers a drop shadow, the shaded casing, an inner rim with a highlight and four screws. The
    // inner details are clipped to the casing, while the screws are placed after the clip has
    // ended.
    g.roundRect(x + 8, y + 12, w, h, r, pal::ink.withAlpha(0.18));
    g.roundRectPath(x, y, w, h, r);
    g.gradientPath({x, y}, {x + w * 0.6, y + h}, c.lighter(0.3), c.darker(0.12), outline(0.85), 5);
    // Lit rim at the top left, shade at the bottom right.
    g.save();
    g.roundRectPath(x, y, w, h, r);
    g.clip();
    // The inner rim is 8 units in, so its corner radius shrinks by 6 to follow the casing. It
    // stays at 4 or more when the casing has small corners.
    g.roundRect(x + 8, y + 8, w - 16, h - 16, std::max(4.0, r - 6), pal::white.withAlpha(0), c.darker(0.2),
                3);
    g.ellipse(x + w * 0.28, y + h * 0.06, w * 0.3, h * 0.035, pal::white.withAlpha(0.45));
    g.restore();
    // Screws grow with the shorter side within limits: 4 up to about 133 units, 6 at 200 and 7
    // from about 233 upwards.
    double s = std::clamp(std::min(w, h) * 0.03, 4.0, 7.0);
    // The distance from the edges grows with the corner radius, as a screw at a fixed distance
    // would fall outside a strongly rounded corner.
    for (Pt p : {Pt{x + r * 0.55 + 4, y + r * 0.55 + 4}, Pt{x + w - r * 0.55 - 4, y + r * 0.55 + 4},
                 Pt{x + r * 0.55 + 4, y + h - r * 0.55 - 4}, Pt{x + w - r * 0.55 - 4, y + h - r * 0.55 - 4}})
        screw(g, p.x, p.y, s);
}

void inset(Canvas& g, double x, double y, double w, double h, double r, Rgb c) {
    g.roundRectPath(x, y, w, h, r);
    // Darker at the top and lighter at the bottom, the opposite of a raised button, so the panel
    // looks sunk in. The strip below the top edge, clipped to the rounded corners, adds to this.
    g.gradientPath({x, y}, {x, y + h}, c.darker(0.25), c.lighter(0.1), outline(0.6), 3);
    g.save();
    g.roundRectPath(x, y, w, h, r);
    g.clip();
    g.roundRect(x + 2, y + 2, w - 4, 8, 4, pal::ink.withAlpha(0.15));
    g.restore();
}

// needleDeg is measured clockwise from straight up, and the scale covers -120 to 120. The value is
// not limited here, so the caller keeps it within the scale.
void dial(Canvas& g, double cx, double cy, double r, double needleDeg, Rgb rim) {
    g.circle(cx + r * 0.06, cy + r * 0.1, r * 1.12, pal::ink.withAlpha(0.15));
    g.circle(cx, cy, r * 1.1, rim, rim.darker(0.45), std::max(2.0, r * 0.07));
    g.circle(cx, cy, r * 0.9, pal::cream, outline(0.5), 1.5);
    // Coloured zones round the scale: calm, busy, hot.
    const Rgb zones[3] = {pal::mint, pal::gold, pal::coral};
    for (int z = 0; z < 3; ++z) {
        cairo_new_sub_path(g.cr());
        // Cairo measures from the right, a quarter turn away from the needle's zero. The zones
        // therefore cover needle angles -120 to -40, -40 to 40 and 40 to 120. A needle at 60
        // points into the last one.
        cairo_arc(g.cr(), cx, cy, r * 0.72, rad(-210 + z * 80), rad(-130 + z * 80));
        g.strokePath(r * 0.14, zones[z]);
    }
    for (int i = 0; i <= 8; ++i) {
        // Nine marks stand 30 degrees apart, the first and last exactly on the ends of the
        // coloured scale. Even ones are thicker.
        double a = rad(-120 + i * 30);
        g.line(cx + std::sin(a) * r * 0.82, cy - std::cos(a) * r * 0.82, cx + std::sin(a) * r * 0.62,
               cy - std::cos(a) * r * 0.62, i % 2 ? 1.5 : 2.5, pal::ink.withAlpha(0.7));
    }
    double a = rad(needleDeg);
    // A thin triangle with its tip at 0.75 r. The other two points lie at right angles to the
    // needle on both sides of the centre, and the hub drawn next covers that wide end.
    g.polygon({{cx + std::sin(a) * r * 0.75, cy - std::cos(a) * r * 0.75},
               {cx + std::cos(a) * r * 0.07, cy + std::sin(a) * r * 0.07},
               {cx - std::cos(a) * r * 0.07, cy - std::sin(a) * r * 0.07}},
              pal::rose.darker(0.1));
    g.circle(cx, cy, r * 0.13, pal::ink.lighter(0.2));
    g.ellipse(cx - r * 0.3, cy - r * 0.45, r * 0.35, r * 0.16, pal::white.withAlpha(0.5));
}

void lamp(Canvas& g, double cx, double cy, double r, Rgb c, bool lit) {
    // The glow is painted before the metal rim so that it shows just outside it. An unlit lamp has
    // no glow and no bright core, and its glass is darkened.
    if (lit) g.radialGlow(cx, cy, r * 2.4, c.lighter(0.4).withAlpha(0.55), c.withAlpha(0));
    g.circle(cx, cy, r * 1.25, pal::silver.darker(0.25), outline(0.7), 2);
    g.circle(cx, cy, r, lit ? c.lighter(0.15) : c.darker(0.45), c.darker(0.5), 1.5);
    if (lit) g.circle(cx, cy, r * 0.55, c.lighter(0.55));
    g.ellipse(cx - r * 0.32, cy - r * 0.38, r * 0.32, r * 0.2, pal::white.withAlpha(lit ? 0.85 : 0.45));
}

void gear(Canvas& g, double cx, double cy, double r, int teeth, Rgb c, double turnDeg) {
    std::vector<Pt> pts;
    // Each tooth takes four points, two on the outer circle and two on the inner one at 0.8 r.
    // With 12 teeth that makes 48 points 7.5 degrees apart. The step between the circles also
    // takes one such angle, so the flanks slope.
    for (int i = 0; i < teeth * 4; ++i) {
        // Turning by 360 / teeth degrees gives the same outline again, so that is the angle after
        // which a rotation repeats.
        double a = rad(turnDeg + i * 90.0 / teeth);
        double rr = (i % 4 < 2) ? r : r * 0.8;
        pts.push_back({cx + std::cos(a) * rr, cy + std::sin(a) * rr});
    }
    g.polygon(pts, c, c.darker(0.45), std::max(1.5, r * 0.06));
    g.circle(cx, cy, r * 0.55, c.lighter(0.2), c.darker(0.35), std::max(1.0, r * 0.04));
    g.circle(cx, cy, r * 0.2, c.darker(0.4));
}

void grille(Canvas& g, double x, double y, double w, double h, int slots, Rgb c) {
    g.roundRect(x, y, w, h, std::min(w, h) * 0.2, c.darker(0.1), outline(0.5), 2);
    // One more gap than there are slots leaves equal space at top and bottom. With h 100 and 4
    // slots the centres are at 20, 40, 60 and 80, and each slot is 8.8 high.
    double gap = h / (slots + 1);
    for (int i = 1; i <= slots; ++i)
        g.roundRect(x + w * 0.12, y + i * gap - gap * 0.22, w * 0.76, gap * 0.44, gap * 0.22,
                    pal::ink.withAlpha(0.55));
}

void pipe(Canvas& g, const std::vector<Pt>& pts, double width, Rgb c) {
    // The same line is drawn first dark and 5 units wider, then in colour, which leaves an edge of
    // 2.5 on each side. Bends and joins need no handling of their own.
    g.polyline(pts, width + 5, outline(0.7));
    g.polyline(pts, width, c);
    std::vector<Pt> shine;
    // The highlight is the same run moved up and to the left. For a pipe 20 wide it moves by 4 and
    // is 5 wide, so it stays within the colour.
    for (const Pt& p : pts) shine.push_back({p.x - width * 0.2, p.y - width * 0.2});
    g.polyline(shine, width * 0.25, pal::white.withAlpha(0.45));
}

void screw(Canvas& g, double cx, double cy, double r) {
    g.circle(cx, cy, r, pal::silver.lighter(0.3), outline(0.6), 1.2);
    g.line(cx - r * 0.55, cy + r * 0.2, cx + r * 0.55, cy - r * 0.2, std::max(1.0, r * 0.3),
           pal::ink.withAlpha(0.5));
}

// --- People ---------------------------------------------------------------------------------

namespace {

// Hair colour used for strands and shine.
Rgb hairLine(const Look& look) {
    return look.hair.darker(0.35);
}

void fringe(Canvas& g, double cx, double cy, double r, const Look& look, double lw) {
    // A cap over the top of the head whose lower edge is scalloped across the forehead.
    cairo_t* cr = g.cr();
    double edge = cy - r * 0.16;
    cairo_move_to(cr, cx - r * 1.04, cy + r * 0.12);
    // Runs clockwise over the top of the head. It starts and ends a little below the level of the
    // centre, and its radius is slightly larger than the face, so the skin's outline is covered.
    cairo_arc(cr, cx, cy, r * 1.05, kPi * 0.96, kPi * 2.04);
    cairo_curve_to(cr, cx + r * 1.0, cy - r * 0.05, cx + r * 0.9, edge - r * 0.1, cx + r * 0.72,
                   edge - r * 0.02);
    // The forehead edge runs from right to left, since the arc ended on the right. Four scallops
    // of 0.36 r each lead from 0.72 r on one side to 0.72 r on the other.
    const int scallops = 4;
    for (int i = 0; i < scallops; ++i) {
        double x0 = cx + r * 0.72 - i * r * 1.44 / scallops;
        double x1 = x0 - r * 1.44 / scallops;
        // The two middle scallops hang a little lower than the outer ones, so the fringe curves
        // over the forehead.
        double dip = edge + r * (i == 1 || i == 2 ? 0.1 : 0.06);
        cairo_curve_to(cr, x0 - r * 0.05, dip, x1 + r * 0.1, dip, x1, edge - r * 0.06);
    }
    cairo_curve_to(cr, cx - r * 0.9, edge - r * 0.1, cx - r * 1.0, cy - r * 0.05, cx - r * 1.04,
                   cy + r * 0.12);
    cairo_close_path(cr);
    g.fillPath(look.hair, outline(), lw);
    // Shine.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r * 0.82, kPi * 1.2, kPi * 1.42);
    g.strokePath(r * 0.09, pal::white.withAlpha(0.4));
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r * 0.82, kPi * 1.5, kPi * 1.56);
    g.strokePath(r * 0.09, pal::white.withAlpha(0.4));
}

// A lock of hair falling beside the cheek.
void sideLock(Canvas& g, double cx, double cy, double r, double side, double length, const Look& look,
              double lw) {
    cairo_t* cr = g.cr();
    // side is -1 for the left and 1 for the right, and it mirrors each horizontal offset below.
    // length is counted down from the centre of the head, not from where the lock begins.
    double x = cx + side * r * 0.96;
    cairo_move_to(cr, x + side * r * 0.1, cy - r * 0.35);
    cairo_curve_to(cr, x + side * r * 0.24, cy + r * 0.2, x + side * r * 0.2, cy + length * 0.75,
                   x + side * r * 0.02, cy + length);
    cairo_curve_to(cr, x - side * r * 0.04, cy + length * 0.8, x - side * r * 0.16, cy + length * 0.7,
                   x - side * r * 0.08, cy + length * 0.55);
    cairo_curve_to(cr, x - side * r * 0.2, cy + r * 0.2, x - side * r * 0.22, cy - r * 0.05,
                   x - side * r * 0.16, cy - r * 0.3);
    cairo_close_path(cr);
    g.fillPath(look.hair, outline(), lw);
}

}  // namespace

// Draws the part of the hair that belongs behind the body. It must run before the torso and
// head(), and with the same centre, radius and look, or the two halves of the hair will not fit
// together.
void hairBack(Canvas& g, double cx, double cy, double r, const Look& look) {
    double lw = std::max(1.5, r * 0.045);
    cairo_t* cr = g.cr();
    switch (look.style) {
        case Hair::Long: {
            // Falls to below the shoulders with wavy ends.
            cairo_move_to(cr, cx - r * 1.1, cy - r * 0.2);
            cairo_curve_to(cr, cx - r * 1.3, cy + r * 0.8, cx - r * 1.4, cy + r * 1.4, cx - r * 1.2,
                           cy + r * 1.85);
            // Five waves of 0.48 r each run from left to right and end at 1.2 r, where the right
            // side of the outline begins.
            for (int i = 0; i < 5; ++i) {
                double x0 = cx - r * 1.2 + i * r * 0.48, x1 = x0 + r * 0.48;
                cairo_curve_to(cr, x0 + r * 0.1, cy + r * 2.05, x1 - r * 0.1, cy + r * 2.05, x1,
                               cy + r * 1.85);
            }
            cairo_curve_to(cr, cx + r * 1.4, cy + r * 1.4, cx + r * 1.3, cy + r * 0.8, cx + r * 1.1,
                           cy - r * 0.2);
            // The path is on the right and has to return over the crown, so the arc runs
            // anticlockwise. A plain cairo_arc between the same angles would pass below the face
            // instead.
            cairo_arc_negative(cr, cx, cy - r * 0.1, r * 1.1, 0, kPi);
            cairo_close_path(cr);
            g.fillPath(look.hair.darker(0.08), outline(), lw);
            for (int i = 0; i < 4; ++i) {
                double x = cx - r * 0.9 + i * r * 0.6;
                g.line(x, cy + r * 1.1, x + r * 0.05, cy + r * 1.7, lw, hairLine(look).withAlpha(0.5));
            }
            break;
        }
        case Hair::Bun:
            g.circle(cx + r * 0.15, cy - r * 1.02, r * 0.42, look.hair, outline(), lw);
            cairo_new_sub_path(cr);
            cairo_arc(cr, cx + r * 0.15, cy - r * 1.02, r * 0.28, kPi * 1.1, kPi * 1.7);
            g.strokePath(lw, hairLine(look).withAlpha(0.6));
            // The band covers the lower edge of the bun, where it meets the head.
            g.ellipse(cx + r * 0.15, cy - r * 0.66, r * 0.3, r * 0.08, pal::rose, outline(), lw * 0.8);
            break;
        case Hair::Pigtails:
            for (double side : {-1.0, 1.0}) {
                g.save();
                g.translate(cx + side * r * 1.12, cy + r * 0.35);
                // The tails hang down from the moved origin. The angle is 18 on the left and -18
                // on the right, and both swing outwards, away from the face.
                g.rotate(side * -18);
                g.ellipse(0, r * 0.25, r * 0.3, r * 0.55, look.hair, outline(), lw);
                g.line(0, -r * 0.05, 0, r * 0.6, lw, hairLine(look).withAlpha(0.5));
                g.restore();
                // The tie is placed after the restore, in the upright coordinates of the head, so
                // the tail's tilt does not move it.
                g.circle(cx + side * r * 1.0, cy - r * 0.05, r * 0.13, pal::gold, outline(), lw * 0.8);
            }
            break;
        case Hair::Bob:
            cairo_move_to(cr, cx - r * 1.15, cy - r * 0.1);
            cairo_curve_to(cr, cx - r * 1.25, cy + r * 0.5, cx - r * 1.15, cy + r * 0.9, cx - r * 0.8,
                           cy + r * 0.95);
            cairo_line_to(cr, cx + r * 0.8, cy + r * 0.95);
            cairo_curve_to(cr, cx + r * 1.15, cy + r * 0.9, cx + r * 1.25, cy + r * 0.5, cx + r * 1.15,
                           cy - r * 0.1);
            // Closing draws a straight line across at eye height, which the head painted later
            // covers.
            cairo_close_path(cr);
            g.fillPath(look.hair.darker(0.08), outline(), lw);
            break;
    }
}

// Paints ears, face, features, fringe and side locks in that order. The hair comes last because it
// has to cover the top of the face and the ends of the brows wherever they reach it.
void head(Canvas& g, double cx, double cy, double r, const Look& look) {
    double lw = std::max(1.5, r * 0.045);
    Rgb line = outline();
    // Ears peep out under the hair.
    for (double side : {-1.0, 1.0})
        g.ellipse(cx + side * r * 0.97, cy + r * 0.15, r * 0.14, r * 0.2, look.skin, line, lw);
    g.circle(cx, cy, r, look.skin, line, lw);

    // The eye level is the anchor of the face: brows, cheeks, nose and mouth are placed relative
    // to it, so moving it moves them too. The spacing and size of the eyes are shares of the
    // head's radius.
    double eyeY = eyeLevel(cy, r), dx = r * look.eyeDx, er = r * look.eyeR;
    Rgb brow = look.hair.darker(0.2);
    for (double side : {-1.0, 1.0}) {
        double ex = cx + side * dx;
        if (look.eyesOpen) {
            g.ellipse(ex, eyeY, er * 0.86, er, pal::ink.lighter(0.05));
            g.ellipse(ex, eyeY + er * 0.3, er * 0.6, er * 0.5, pal::violet.darker(0.35).withAlpha(0.9));
            // The bright spot is on the upper left of both eyes and is not mirrored, so they seem
            // to catch the same light. The small one at the lower right balances it.
            g.circle(ex - side * er * 0.05 - er * 0.28, eyeY - er * 0.36, er * 0.36, pal::white);
            g.circle(ex + er * 0.34, eyeY + er * 0.4, er * 0.16, pal::white.withAlpha(0.9));
            // A lash flick at the outer corner.
            g.line(ex + side * er * 0.6, eyeY - er * 0.55, ex + side * er * 0.88, eyeY - er * 0.85, lw * 1.1,
                   pal::ink);
        } else {
            cairo_new_sub_path(g.cr());
            // The lower part of a circle, so a closed eye is a line that curves downwards.
            cairo_arc(g.cr(), ex, eyeY - er * 0.2, er * 0.8, kPi * 0.15, kPi * 0.85);
            g.strokePath(lw * 1.5, pal::ink);
        }
        cairo_new_sub_path(g.cr());
        // This arc is the top of a circle around the eye, about 0.22 r above it. Brows are drawn
        // for open and closed eyes alike.
        cairo_arc(g.cr(), ex, eyeY - r * 0.02, r * 0.2, kPi * 1.32, kPi * 1.68);
        g.strokePath(lw * 1.2, brow);
        g.ellipse(cx + side * r * 0.6, eyeY + r * 0.27, r * 0.15, r * 0.09, pal::coral.withAlpha(0.35));
    }
    // Nose and mouth.
    cairo_new_sub_path(g.cr());
    cairo_arc(g.cr(), cx, eyeY + r * 0.15, r * 0.05, kPi * 0.1, kPi * 0.9);
    g.strokePath(lw, look.skin.darker(0.3));
    double my = eyeY + r * 0.34;
    if (look.talking) {
        // The open mouth has a straight upper edge from the closing line and a deep lower curve.
        // The tongue lies inside it.
        cairo_move_to(g.cr(), cx - r * 0.17, my - r * 0.02);
        cairo_curve_to(g.cr(), cx - r * 0.12, my + r * 0.22, cx + r * 0.12, my + r * 0.22, cx + r * 0.17,
                       my - r * 0.02);
        cairo_close_path(g.cr());
        g.fillPath(pal::rose.darker(0.3), outline(), lw);
        g.ellipse(cx, my + r * 0.11, r * 0.08, r * 0.04, pal::pink);
    } else {
        cairo_new_sub_path(g.cr());
        cairo_arc(g.cr(), cx, my - r * 0.08, r * 0.17, kPi * 0.2, kPi * 0.8);
        g.strokePath(lw * 1.4, pal::rose.darker(0.15));
    }

    // The fringe overlaps the head's outline, so it must follow the face. The locks come after it
    // to cover its ends at the temples.
    fringe(g, cx, cy, r, look, lw);
    switch (look.style) {
        case Hair::Long:
            sideLock(g, cx, cy, r, -1, r * 1.0, look, lw);
            sideLock(g, cx, cy, r, 1, r * 1.0, look, lw);
            break;
        case Hair::Bob:
            sideLock(g, cx, cy, r, -1, r * 0.8, look, lw);
            sideLock(g, cx, cy, r, 1, r * 0.8, look, lw);
            break;
        // These styles are tied up, so no hair falls beside the cheeks. The switch has no default,
        // and a new style would get no locks until it is added here.
        case Hair::Bun:
        case Hair::Pigtails:
            break;
    }
}

// Laid over an open eye, this covers it with skin and draws a closed lid. The lash flick in head()
// reaches about 1.22 eye radii from the eye's centre, so radius must be larger than that to hide
// it.
void eyelid(Canvas& g, double cx, double cy, double radius, Rgb skin) {
    g.circle(cx, cy, radius, skin);
    cairo_new_sub_path(g.cr());
    cairo_arc(g.cr(), cx, cy - radius * 0.25, radius * 0.7, kPi * 0.15, kPi * 0.85);
    g.strokePath(std::max(2.0, radius * 0.22), pal::ink);
    // Lashes go on both sides, since the function is not told which eye it covers.
    for (double side : {-1.0, 1.0})
        g.line(cx + side * radius * 0.62, cy + radius * 0.02, cx + side * radius * 0.85, cy + radius * 0.25,
               std::max(1.5, radius * 0.14), pal::ink);
}

void hand(Canvas& g, double cx, double cy, double r, Rgb skin, double angleDeg) {
    g.save();
    // Moves first and turns afterwards, so the hand rotates about its own centre. In the other
    // order it would swing around the canvas origin.
    g.translate(cx, cy);
    g.rotate(angleDeg);
    double lw = std::max(1.2, r * 0.12);
    g.ellipse(r * 0.55, -r * 0.35, r * 0.38, r * 0.26, skin, outline(), lw);  // thumb
    // The palm overlaps the thumb's inner end and hides the outline where the two meet.
    g.ellipse(0, 0, r * 0.85, r, skin, outline(), lw);
    g.restore();
}

// Draws a bent arm with its hand. sleeveShare is the covered part of the whole length: 0 leaves
// the arm bare and 1 or more covers it down to the hand.
void arm(Canvas& g, Pt shoulder, Pt elbow, Pt handAt, double width, Rgb skin, Rgb sleeve,
         double sleeveShare) {
    std::vector<Pt> path = {shoulder, elbow, handAt};
    g.polyline(path, width + 4, outline());
    g.polyline(path, width, skin);
    if (sleeveShare > 0) {
        // The sleeve covers the arm from the shoulder along sleeveShare of its length.
        double l1 = std::hypot(elbow.x - shoulder.x, elbow.y - shoulder.y);
        double l2 = std::hypot(handAt.x - elbow.x, handAt.y - elbow.y);
        // Measured along the bend, not straight across. With an upper arm of 60 and a forearm of
        // 40, a share of 0.5 gives 50, which ends on the upper arm. A share of 0.8 gives 80, which
        // ends halfway down the forearm.
        double want = (l1 + l2) * sleeveShare;
        std::vector<Pt> cover = {shoulder};
        if (want <= l1) {
            cover.push_back({shoulder.x + (elbow.x - shoulder.x) * want / l1,
                             shoulder.y + (elbow.y - shoulder.y) * want / l1});
        } else {
            // The limit keeps a share above 1 from carrying the sleeve past the hand.
            double t = std::min(1.0, (want - l1) / l2);
            cover.push_back(elbow);
            cover.push_back({elbow.x + (handAt.x - elbow.x) * t, elbow.y + (handAt.y - elbow.y) * t});
        }
        // The sleeve is 1.3 times as wide as the arm, so it also hides the arm's outline beneath
        // it.
        g.polyline(cover, width * 1.3 + 4, outline());
        g.polyline(cover, width * 1.3, sleeve);
    }
    // A forearm that hangs straight down has an angle of 90 degrees, and taking 90 away leaves the
    // hand unturned. hand() is therefore drawn for a hanging arm and follows the forearm from
    // there.
    double a = std::atan2(handAt.y - elbow.y, handAt.x - elbow.x) * 180 / kPi - 90;
    hand(g, handAt.x, handAt.y, width * 0.72, skin, a);
}

void bouquet(Canvas& g, double cx, double cy, double s) {
    double lw = std::max(1.2, s * 0.05);
    // Ribbon ends and leaves behind the flowers.
    g.polygon({{cx - s * 0.15, cy + s * 0.3}, {cx - s * 0.35, cy + s * 1.1}, {cx - s * 0.1, cy + s * 0.95}},
              pal::rose, pal::rose.darker(0.3), lw);
    g.polygon({{cx + s * 0.15, cy + s * 0.3}, {cx + s * 0.3, cy + s * 1.15}, {cx + s * 0.05, cy + s * 0.98}},
              pal::rose, pal::rose.darker(0.3), lw);
    for (int k = 0; k < 5; ++k) {
        double a = rad(-150 + k * 30);
        g.save();
        // The leaves form a flattened arc over the upper side, from -150 to -30 degrees in steps
        // of 30. The flowers then cover their inner ends.
        g.translate(cx + std::cos(a) * s * 0.75, cy + std::sin(a) * s * 0.6);
        g.rotate(-60 + k * 30 + 90);
        g.ellipse(0, 0, s * 0.14, s * 0.32, pal::teal.lighter(0.15), pal::teal.darker(0.35), lw);
        g.restore();
    }
    // Flower centres as shares of s, measured from the middle of the bouquet. Later entries lie
    // over earlier ones where their petals overlap.
    const Pt at[7] = {{0, 0},      {-0.45, -0.15}, {0.45, -0.15}, {-0.25, 0.3},
                      {0.25, 0.3}, {-0.2, -0.45},  {0.22, -0.42}};
    for (int k = 0; k < 7; ++k) {
        double fx = cx + at[k].x * s, fy = cy + at[k].y * s;
        Rgb petal = k % 3 == 0 ? pal::white : k % 3 == 1 ? pal::pink : pal::rose.lighter(0.2);
        for (int p = 0; p < 5; ++p) {
            // Each flower is turned 20 degrees further than the one before, so the seven do not
            // look stamped.
            double a = rad(p * 72 + k * 20);
            g.circle(fx + std::cos(a) * s * 0.13, fy + std::sin(a) * s * 0.13, s * 0.13, petal,
                     petal.darker(0.3), lw * 0.6);
        }
        g.circle(fx, fy, s * 0.08, pal::gold);
    }
    g.roundRect(cx - s * 0.22, cy + s * 0.32, s * 0.44, s * 0.14, s * 0.07, pal::rose, pal::rose.darker(0.3),
                lw);
}

namespace {

struct HeadPlace {
    double cx, cy, r;
};

// The girl's head: radius 0.13 of her height, its centre 1.25 radii below her top.
HeadPlace girlHead(const Girl& who) {
    double r = who.height * 0.13;
    // For a height of 500 the radius is 65 and the centre lies 81.25 below the top. The face then
    // starts 16.25 below it, which leaves room for hair. legsUp plays no part here.
    return {who.cx, who.feetY - who.height + r * 1.25, r};
}

}  // namespace

// Paints a standing figure from back to front. Limbs and folds are measured from the head's radius
// or from the height, so changing the height alone scales the whole figure.
void girl(Canvas& g, const Girl& who) {
    // legsUp lifts the feet and, through hemY, the hem of the skirt, while head, neck and waist
    // stay where they are. A small value makes the legs and skirt bob without moving the upper
    // body.
    const double cx = who.cx, feetY = who.feetY - who.legsUp, h = who.height;
    HeadPlace hp = girlHead(who);
    const double r = hp.r, headCy = hp.cy;
    const double neckY = headCy + r * 0.95;
    const double waistY = neckY + h * 0.2;
    const double hemY = feetY - h * 0.09;
    const Look& look = who.look;
    const Rgb line = outline();
    const double lw = std::max(1.5, h * 0.006);
    const Rgb dress = who.dress;
    cairo_t* cr = g.cr();

    shadow(g, cx, feetY - r * 0.05, r * 1.6, r * 0.22, 0.22);
    hairBack(g, cx, headCy, r, look);
    // The veil goes between the back hair and the body. It is see-through, so the hair still
    // shows, and the dress later covers its middle.
    if (who.veil) {
        cairo_move_to(cr, cx - r * 0.7, headCy - r * 0.8);
        cairo_curve_to(cr, cx - r * 1.8, headCy, cx - r * 2.3, waistY, cx - r * 2.1, waistY + h * 0.16);
        cairo_curve_to(cr, cx - r, waistY + h * 0.2, cx + r, waistY + h * 0.2, cx + r * 2.1,
                       waistY + h * 0.16);
        cairo_curve_to(cr, cx + r * 2.3, waistY, cx + r * 1.8, headCy, cx + r * 0.7, headCy - r * 0.8);
        cairo_close_path(cr);
        g.fillPath(pal::white.withAlpha(0.55), pal::silver.darker(0.1), lw);
    }
    // Legs and shoes.
    for (double side : {-1.0, 1.0}) {
        double lx = cx + side * r * 0.3;
        // The legs begin above the hem and end behind the shoes. The skirt comes afterwards and
        // hides their upper ends.
        g.roundRect(lx - r * 0.13, hemY - r * 0.2, r * 0.26, feetY - hemY, r * 0.1, look.skin, line, lw);
        g.ellipse(lx + side * r * 0.08, feetY - r * 0.12, r * 0.3, r * 0.15, pal::rose, line, lw);
        g.line(lx - r * 0.12, feetY - r * 0.28, lx + r * 0.12, feetY - r * 0.28, lw * 1.5,
               pal::rose.darker(0.2));
        g.ellipse(lx + side * r * 0.02, feetY - r * 0.17, r * 0.1, r * 0.05, pal::white.withAlpha(0.6));
    }
    // Skirt: a bell from the waist to a gently curved hem, with folds.
    double hw = r * 1.9;
    // The path goes down the left side, along the hem and up the right side. It is closed by a
    // straight line at the waist, which the belt covers later.
    cairo_move_to(cr, cx - r * 0.5, waistY);
    cairo_curve_to(cr, cx - r * 1.0, waistY + h * 0.1, cx - hw * 0.95, hemY - h * 0.08, cx - hw, hemY);
    cairo_curve_to(cr, cx - hw * 0.5, hemY + r * 0.25, cx + hw * 0.5, hemY + r * 0.25, cx + hw, hemY);
    cairo_curve_to(cr, cx + hw * 0.95, hemY - h * 0.08, cx + r * 1.0, waistY + h * 0.1, cx + r * 0.5, waistY);
    cairo_close_path(cr);
    g.gradientPath({cx - hw, 0}, {cx + hw, 0}, dress.lighter(0.2), dress.darker(0.12), line, lw);
    for (int i = -2; i <= 2; ++i) {
        // No fold runs down the middle. The other four start close together at the waist and
        // spread towards the hem.
        if (i == 0) continue;
        double x0 = cx + i * r * 0.22, x1 = cx + i * hw * 0.38;
        cairo_move_to(cr, x0, waistY + h * 0.04);
        cairo_curve_to(cr, x0 + (x1 - x0) * 0.3, waistY + h * 0.12, x1, hemY - h * 0.1, x1, hemY + r * 0.05);
        g.strokePath(lw, dress.darker(0.18).withAlpha(0.8));
    }
    // A frill along the hem.
    for (int i = 0; i < 9; ++i) {
        double t = (i + 0.5) / 9;
        double x = cx - hw + t * 2 * hw;
        // Follows the curve of the hem. Its control points lie 0.25 r below the ends, so its
        // middle sinks by three quarters of that, about 0.19 r, which is the factor used with the
        // sine.
        double y = hemY + r * 0.19 * std::sin(t * kPi) - r * 0.02;
        g.circle(x, y, r * 0.17, dress.lighter(0.45), dress.darker(0.15), lw * 0.7);
    }
    // Bodice with a rounded neckline and puffed sleeves.
    double sh = r * 0.72;
    cairo_move_to(cr, cx - sh, neckY + r * 0.2);
    cairo_curve_to(cr, cx - r * 0.3, neckY + r * 0.45, cx + r * 0.3, neckY + r * 0.45, cx + sh,
                   neckY + r * 0.2);
    cairo_curve_to(cr, cx + r * 0.7, neckY + h * 0.1, cx + r * 0.55, waistY - h * 0.03, cx + r * 0.52,
                   waistY + r * 0.05);
    cairo_line_to(cr, cx - r * 0.52, waistY + r * 0.05);
    cairo_curve_to(cr, cx - r * 0.55, waistY - h * 0.03, cx - r * 0.7, neckY + h * 0.1, cx - sh,
                   neckY + r * 0.2);
    cairo_close_path(cr);
    g.gradientPath({cx - sh, 0}, {cx + sh, 0}, dress.lighter(0.25), dress.darker(0.08), line, lw);
    // The belt lies over the line where bodice and skirt meet and hides both their edges.
    g.roundRect(cx - r * 0.52, waistY - r * 0.12, r * 1.04, r * 0.26, r * 0.12, dress.darker(0.22), line,
                lw * 0.8);
    g.heart(cx, waistY + r * 0.01, r * 0.28, pal::white.withAlpha(0.9), dress.darker(0.35), lw * 0.6);
    // Arms hang beside the skirt, hands near the hips, or go up in a cheer.
    for (double side : {-1.0, 1.0}) {
        Pt shoulder{cx + side * r * 0.68, neckY + r * 0.36};
        Pt elbow{cx + side * r * 1.0, waistY - h * 0.035};
        Pt handAt{cx + side * r * 1.3, waistY + h * 0.065};
        // Cheering is tested first, so it decides the position of the arms even when a bouquet is
        // set as well.
        if (who.cheer) {
            elbow = {cx + side * r * 1.35, neckY + r * 0.1};
            handAt = {cx + side * r * 1.75, neckY - r * 0.75};
        } else if (who.bouquet) {
            elbow = {cx + side * r * 1.0, waistY - h * 0.01};
            handAt = {cx + side * r * 0.3, waistY + h * 0.06};
        }
        // A share of 0 draws no sleeve, so the arm is bare below the puff that is placed over its
        // shoulder end next.
        arm(g, shoulder, elbow, handAt, r * 0.28, look.skin, dress, 0);
        g.circle(cx + side * r * 0.72, neckY + r * 0.38, r * 0.3, dress.lighter(0.3), line, lw);
        g.line(cx + side * r * 0.58, neckY + r * 0.32, cx + side * r * 0.86, neckY + r * 0.5, lw,
               dress.darker(0.15).withAlpha(0.7));
    }
    // Comes after both arms, so the flowers cover the hands that meet in front of the waist.
    if (who.bouquet) bouquet(g, cx, waistY + h * 0.05, r * 0.7);
    // Neck and head.
    g.roundRect(cx - r * 0.19, neckY - r * 0.3, r * 0.38, r * 0.6, r * 0.12, look.skin.darker(0.05));
    g.ellipse(cx, neckY + r * 0.26, r * 0.2, r * 0.1, look.skin);
    // The head follows the neck and the dress, so the chin overlaps the neck and long side locks
    // fall in front of the shoulders.
    head(g, cx, headCy, r, look);
    if (who.veil) {
        // Tiara on top of the veil.
        for (int k = -2; k <= 2; ++k) {
            // Five gems stand 18 degrees apart, from -36 to 36 around the top of the head. The
            // middle one is larger and has its own colour.
            double a = rad(k * 18);
            g.gem(cx + std::sin(a) * r * 0.95, headCy - std::cos(a) * r * 0.95 - r * 0.08,
                  r * (k ? 0.16 : 0.24), k ? pal::sky : pal::rose);
        }
    }
}

// Draws a person from the counter upwards. The shoulders and limbs depend on the head's size, but
// the torso stretches to reach counterY, which must lie below the neck.
void bust(Canvas& g, const Bust& who) {
    const double cx = who.cx, cy = who.headCy, r = who.headR, top = who.counterY;
    const Rgb line = outline();
    const double lw = std::max(1.5, r * 0.05);
    const Look& look = who.look;
    cairo_t* cr = g.cr();
    hairBack(g, cx, cy, r, look);
    const double neckY = cy + r * 0.95;
    const double sw = r * 1.4;  // half the shoulders' width
    // The waist sits 60% of the way from the neck to the counter, so it moves down with a lower
    // counter and the proportions hold.
    const double waistY = neckY + (top - neckY) * 0.6;
    // Torso down to the counter: round shoulders, a waist, then the hips behind the counter.
    cairo_move_to(cr, cx - sw * 0.4, neckY + r * 0.05);
    cairo_curve_to(cr, cx - sw, neckY + r * 0.05, cx - sw * 1.05, neckY + r * 0.3, cx - sw * 1.02,
                   neckY + r * 0.75);
    cairo_curve_to(cr, cx - sw * 0.95, waistY - r * 0.4, cx - sw * 0.78, waistY, cx - sw * 0.8,
                   waistY + r * 0.1);
    // The body goes on for 0.2 r past the counter's edge, so no gap shows between the two.
    cairo_curve_to(cr, cx - sw * 0.85, waistY + r * 0.4, cx - sw * 0.95, top, cx - sw * 0.95, top + r * 0.2);
    cairo_line_to(cr, cx + sw * 0.95, top + r * 0.2);
    cairo_curve_to(cr, cx + sw * 0.95, top, cx + sw * 0.85, waistY + r * 0.4, cx + sw * 0.8,
                   waistY + r * 0.1);
    cairo_curve_to(cr, cx + sw * 0.78, waistY, cx + sw * 0.95, waistY - r * 0.4, cx + sw * 1.02,
                   neckY + r * 0.75);
    cairo_curve_to(cr, cx + sw * 1.05, neckY + r * 0.3, cx + sw, neckY + r * 0.05, cx + sw * 0.4,
                   neckY + r * 0.05);
    cairo_close_path(cr);
    g.gradientPath({cx - sw, 0}, {cx + sw, 0}, who.top.lighter(0.2), who.top.darker(0.12), line, lw);
    // The alpha of the apron colour says whether one is worn. A fully transparent colour means
    // none, and a row of three buttons takes its place.
    if (who.apron.a > 0) {
        cairo_move_to(cr, cx - sw * 0.45, neckY + r * 0.5);
        cairo_line_to(cr, cx + sw * 0.45, neckY + r * 0.5);
        cairo_curve_to(cr, cx + sw * 0.5, waistY - r * 0.3, cx + sw * 0.55, waistY, cx + sw * 0.72,
                       top + r * 0.2);
        cairo_line_to(cr, cx - sw * 0.72, top + r * 0.2);
        cairo_curve_to(cr, cx - sw * 0.55, waistY, cx - sw * 0.5, waistY - r * 0.3, cx - sw * 0.45,
                       neckY + r * 0.5);
        cairo_close_path(cr);
        g.fillPath(who.apron, line, lw);
        g.line(cx - sw * 0.42, neckY + r * 0.5, cx - sw * 0.25, neckY + r * 0.08, lw * 1.6,
               who.apron.darker(0.2));
        g.line(cx + sw * 0.42, neckY + r * 0.5, cx + sw * 0.25, neckY + r * 0.08, lw * 1.6,
               who.apron.darker(0.2));
        // The waistband is as wide as the waist and covers the body's outline there, so the apron
        // looks tied around it.
        g.roundRect(cx - sw * 0.78, waistY - r * 0.08, sw * 1.56, r * 0.22, r * 0.1, who.apron.darker(0.12),
                    line, lw * 0.7);
        g.roundRect(cx - sw * 0.3, waistY + r * 0.3, sw * 0.6, r * 0.45, r * 0.08, who.apron.darker(0.06),
                    line, lw * 0.7);
        g.heart(cx, neckY + r * 0.95, r * 0.3, pal::rose, pal::rose.darker(0.3), lw * 0.6);
    } else {
        for (int i = 0; i < 3; ++i)
            g.circle(cx, neckY + r * (0.7 + i * 0.45), r * 0.07, who.trim, line, lw * 0.5);
    }
    // Collar and neck.
    g.roundRect(cx - r * 0.2, neckY - r * 0.25, r * 0.4, r * 0.45, r * 0.12, look.skin.darker(0.05));
    // The two collar flaps are mirror images that meet at one point below the neck. They cover the
    // edges of the neck and the apron straps' upper ends.
    g.polygon({{cx - r * 0.42, neckY + r * 0.02},
               {cx, neckY + r * 0.3},
               {cx - r * 0.08, neckY + r * 0.45},
               {cx - r * 0.5, neckY + r * 0.22}},
              who.trim, line, lw * 0.8);
    g.polygon({{cx + r * 0.42, neckY + r * 0.02},
               {cx, neckY + r * 0.3},
               {cx + r * 0.08, neckY + r * 0.45},
               {cx + r * 0.5, neckY + r * 0.22}},
              who.trim, line, lw * 0.8);
    // Arms bent at the elbow, the hands resting on the counter in front of the body.
    for (double side : {-1.0, 1.0}) {
        Pt shoulder{cx + side * sw * 0.88, neckY + r * 0.45};
        Pt elbow{cx + side * sw * 1.12, neckY + (top - neckY) * 0.55};
        Pt handAt{cx + side * sw * 0.5, top - r * 0.05};
        // Half of each arm is sleeve, in the colour of the top. The arms come after torso and
        // apron, so the hands lie in front of them.
        arm(g, shoulder, elbow, handAt, r * 0.32, look.skin, who.top, 0.5);
    }
    head(g, cx, cy, r, look);
}

// --- Buttons and icons ----------------------------------------------------------------------

void pill(Canvas& g, double x, double y, double w, double h, Rgb c) {
    double r = h / 2;
    // The dark base starts 8% lower than the face and has the same height. For h 100 the face ends
    // at 92 and the base at 100, and the strip between them looks like the button's thickness.
    g.roundRect(x, y + h * 0.08, w, h * 0.92, r, c.darker(0.35));
    g.roundRect(x, y, w, h * 0.92, r, c, c.darker(0.35), std::max(2.0, h * 0.05));
    // The gloss starts 0.6 r in from each end, so the button has to be wider than 0.6 times its
    // height for any gloss to be left.
    g.roundRect(x + r * 0.6, y + h * 0.1, w - r * 1.2, h * 0.28, h * 0.14, pal::white.withAlpha(0.4));
}

void tick(Canvas& g, double cx, double cy, double s, Rgb edge) {
    const std::vector<Pt> pts = {{cx - s * 0.4, cy}, {cx - s * 0.1, cy + s * 0.3}, {cx + s * 0.42, cy - s * 0.32}};
    g.save();
    // Round ends and corners are set on the context itself, so the save and restore around them
    // keep these settings from later drawing.
    cairo_set_line_cap(g.cr(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(g.cr(), CAIRO_LINE_JOIN_ROUND);
    // The edge is 0.3 s wide and the white 0.18 s, so 0.06 s of the edge colour stays visible on
    // each side.
    g.polyline(pts, s * 0.3, edge);
    g.polyline(pts, s * 0.18, pal::white);
    g.restore();
}

void cross(Canvas& g, double cx, double cy, double s, Rgb edge) {
    double d = s * 0.34;
    g.save();
    cairo_set_line_cap(g.cr(), CAIRO_LINE_CAP_ROUND);
    // Both bars are drawn in the edge colour before either is drawn in white. Finishing one bar at
    // a time would let the second bar's edge cut across the first one's white.
    for (auto [w, c] : {std::pair{s * 0.3, edge}, std::pair{s * 0.18, pal::white}}) {
        g.line(cx - d, cy - d, cx + d, cy + d, w, c);
        g.line(cx + d, cy - d, cx - d, cy + d, w, c);
    }
    g.restore();
}

namespace {

// The pictures of the app tiles, drawn in a 100 x 100 box.
void cakePicture(Canvas& g) {
    shadow(g, 50, 70, 34, 5, 0.25);
    g.ellipse(50, 69, 36, 6, pal::white, outline(0.6), 1.5);
    g.roundRect(22, 46, 56, 22, 6, pal::peach.lighter(0.3), outline(0.7), 1.5);
    g.roundRect(31, 30, 38, 18, 5, pal::peach.lighter(0.3), outline(0.7), 1.5);
    // Pink icing dripping over each tier.
    for (auto [x, w, y] : {std::tuple{22.0, 56.0, 46.0}, std::tuple{31.0, 38.0, 30.0}}) {
        cairo_t* cr = g.cr();
        cairo_move_to(cr, x, y + 4);
        // One drip takes about 9 units: the lower tier, 56 wide, gets 6 and the upper one, 38
        // wide, gets 4. Dividing the width evenly by that count keeps them centred on the tier.
        int drips = int(w / 9);
        for (int k = 0; k < drips; ++k) {
            double dx = x + (k + 0.5) * w / drips;
            cairo_line_to(cr, dx - 3, y + 4);
            // The drip hangs from y + 4, and its control points lie 7 lower. Its tip comes to 75%
            // of that, at about y + 9.
            cairo_curve_to(cr, dx - 3, y + 11, dx + 3, y + 11, dx + 3, y + 4);
        }
        cairo_line_to(cr, x + w, y + 4);
        cairo_line_to(cr, x + w, y + 3);
        cairo_curve_to(cr, x + w, y - 1, x + w - 4, y, x + w - 5, y);
        cairo_line_to(cr, x + 5, y);
        cairo_curve_to(cr, x + 1, y, x, y - 1, x, y + 3);
        cairo_close_path(cr);
        g.fillPath(pal::pink, outline(0.5), 1.2);
    }
    for (int k = 0; k < 5; ++k) g.circle(28 + k * 11, 60, 2.2, k % 2 ? pal::mint : pal::gold);
    for (double x : {40.0, 50.0, 60.0}) {
        // The candles stand from 16 to 30, exactly on the top edge of the upper tier.
        g.roundRect(x - 2, 16, 4, 14, 1.5, pal::sky, outline(0.5), 1);
        g.ellipse(x, 12, 2.6, 4.4, pal::gold, pal::amber, 1);
    }
    g.circle(50, 27, 4, pal::rose, outline(0.5), 1);
}

void puppyPicture(Canvas& g) {
    Rgb fur = pal::cream.darker(0.05), ear = pal::brown.lighter(0.25);
    // The ears come before the head, which covers their inner halves and makes them seem to hang
    // from behind it.
    g.ellipse(27, 42, 11, 20, ear, outline(0.7), 1.5);
    g.ellipse(73, 42, 11, 20, ear, outline(0.7), 1.5);
    g.ellipse(50, 46, 26, 24, fur, outline(0.7), 1.5);
    g.ellipse(60, 36, 8, 7, ear.withAlpha(0.7));
    g.ellipse(50, 56, 13, 10, pal::white);
    g.circle(41, 44, 3.6, pal::ink);
    g.circle(59, 44, 3.6, pal::ink);
    g.circle(42, 43, 1.2, pal::white);
    g.circle(60, 43, 1.2, pal::white);
    g.ellipse(50, 52, 5, 3.6, pal::ink);
    cairo_t* cr = g.cr();
    cairo_move_to(cr, 45, 58);
    cairo_curve_to(cr, 47, 61, 50, 61, 50, 57);
    cairo_curve_to(cr, 50, 61, 53, 61, 55, 58);
    g.strokePath(1.5, pal::ink);
    g.ellipse(50, 62, 3, 3.4, pal::rose);
    g.circle(36, 52, 3.5, pal::pink.withAlpha(0.6));
    g.circle(64, 52, 3.5, pal::pink.withAlpha(0.6));
    // A bow on the head, and soap bubbles.
    g.polygon({{50, 23}, {40, 17}, {40, 29}}, pal::rose, outline(0.6), 1.2);
    g.polygon({{50, 23}, {60, 17}, {60, 29}}, pal::rose, outline(0.6), 1.2);
    g.circle(50, 23, 3, pal::pink, outline(0.6), 1);
    for (auto [x, y, r] : {std::tuple{15.0, 20.0, 5.0}, std::tuple{86.0, 16.0, 4.0}, std::tuple{84.0, 66.0, 6.0}}) {
        // Each bubble's shine is placed by its own radius, up and to the left, so the three differ
        // in size and still look alike.
        g.circle(x, y, r, pal::white.withAlpha(0.35), pal::white, 1.2);
        g.circle(x - r * 0.35, y - r * 0.35, r * 0.25, pal::white);
    }
}

void starPicture(Canvas& g) {
    g.radialGlow(50, 44, 40, pal::white.withAlpha(0.5), pal::white.withAlpha(0));
    g.star(50, 44, 32, 15, 5, pal::gold, pal::amber.darker(0.3), 2, -84);
    g.circle(43, 42, 2.8, pal::ink);
    g.circle(57, 42, 2.8, pal::ink);
    cairo_new_sub_path(g.cr());
    // These angles are in radians. The arc leaves 0.3 off at either end of the lower half circle,
    // which makes a smile.
    cairo_arc(g.cr(), 50, 47, 6, 0.3, kPi - 0.3);
    g.strokePath(2, pal::ink);
    g.circle(39, 49, 3, pal::coral.withAlpha(0.5));
    g.circle(61, 49, 3, pal::coral.withAlpha(0.5));
    // Music notes round it.
    for (auto [x, y] : {std::pair{16.0, 30.0}, std::pair{82.0, 22.0}, std::pair{84.0, 62.0}}) {
        g.ellipse(x, y + 10, 4.2, 3.2, pal::white, outline(0.5), 1);
        // The stem stands at the right side of the note's head, and the flag starts from the
        // stem's upper end.
        g.line(x + 3.6, y + 10, x + 3.6, y - 2, 2, pal::white);
        g.polygon({{x + 3.6, y - 2}, {x + 10, y + 1}, {x + 3.6, y + 4}}, pal::white);
    }
    g.sparkle(22, 66, 5, pal::white);
}

void barnPicture(Canvas& g) {
    sun(g, 78, 20, 8);
    g.ellipse(50, 80, 56, 18, pal::mint.darker(0.1));
    g.polygon({{22, 40}, {50, 16}, {78, 40}}, pal::rose.darker(0.15), outline(0.7), 1.5);
    g.polygon({{26, 38}, {74, 38}, {74, 70}, {26, 70}}, pal::coral, outline(0.7), 1.5);
    // The white trim follows the slopes of the roof a little lower down, so it lies over the joint
    // between roof and wall.
    g.polyline({{24, 40}, {50, 19}, {76, 40}}, 3, pal::white);
    g.rect(40, 48, 20, 22, pal::white);
    g.rect(42, 50, 16, 20, pal::coral.darker(0.15));
    g.line(42, 50, 58, 70, 2, pal::white);
    g.line(58, 50, 42, 70, 2, pal::white);
    g.circle(50, 31, 4, pal::white, outline(0.6), 1);
    // A strawberry and a carrot at the front.
    g.heart(20, 70, 14, pal::rose, outline(0.6), 1);
    g.polygon({{15, 64}, {20, 61}, {25, 64}, {20, 66}}, pal::mint.darker(0.3));
    g.polygon({{80, 62}, {86, 62}, {83, 78}}, pal::amber, outline(0.6), 1);
    g.line(83, 62, 80, 56, 2, pal::mint.darker(0.3));
    g.line(83, 62, 86, 56, 2, pal::mint.darker(0.3));
}

}  // namespace

// Draws one square tile with its upper left corner at x, y. The work is done in a 100 x 100 space
// that the scale fits to size, so the numbers below are hundredths of the tile.
void appTile(Canvas& g, int which, double x, double y, double size) {
    const Rgb colours[4] = {pal::coral, pal::teal, pal::violet, pal::amber};
    const char* names[4] = {"Cake Party", "Pet Salon", "Star Dance", "Sweet Farm"};
    // The mask keeps the index between 0 and 3 and makes it wrap, so 5 picks the same tile as 1.
    // The name and the picture use the same mask and stay in step with the colour.
    Rgb c = colours[which & 3];
    g.save();
    g.translate(x, y);
    g.scale(size / 100, size / 100);
    g.roundRect(5, 7, 90, 90, 20, c.darker(0.4));
    g.roundRectPath(5, 5, 90, 90, 20);
    g.gradientPath({0, 5}, {0, 95}, c.lighter(0.2), c.darker(0.1), c.darker(0.4), 3);
    g.save();
    // The picture is clipped 3 units inside the tile's edge, so glows and wide shapes leave the
    // coloured border clear.
    g.roundRectPath(8, 8, 84, 84, 17);
    g.clip();
    g.radialGlow(50, 42, 44, pal::white.withAlpha(0.35), pal::white.withAlpha(0));
    g.save();
    g.translate(14, 7);
    // With this shift and scale the picture's box covers 14 to 86 across and 7 to 79 down. The
    // ribbon starts at 68, so picture parts lower than about 85 in their own box end up behind it.
    g.scale(0.72, 0.72);
    switch (which & 3) {
        case 0: cakePicture(g); break;
        case 1: puppyPicture(g); break;
        case 2: starPicture(g); break;
        // The mask leaves 3 as the sole value for the default.
        default: barnPicture(g); break;
    }
    // The first restore undoes the picture's scale and the second lifts the clip. The ribbon needs
    // both gone, as it is placed in tile units and reaches closer to the bottom edge.
    g.restore();
    g.restore();
    // The name on a white ribbon across the bottom.
    g.roundRect(10, 68, 80, 20, 10, pal::white, c.darker(0.35), 1.5);
    // The measured width divided by 11 is the width per unit of text size, and 72 divided by that
    // is the size that fills 72 units. A name 88 wide at size 11 gives 8 and so a size of 9. One
    // 66 wide would allow 12 and stays at 11. The inner limit of 1 rules out a division by zero.
    double ts = std::min(11.0, 72.0 / std::max(1.0, g.textWidth(names[which & 3], 11.0) / 11.0));
    g.text(names[which & 3], 50, 78, ts, c.darker(0.45));
    g.ellipse(32, 14, 18, 4, pal::white.withAlpha(0.35));
    g.restore();
}

}  // namespace assetgen::kit
