// Jewelry making: casting (crucible, stream, heart mould), cooling (fridge with door and a
// running fan) and decorating (gem tray, heart pendant with four settings).
#include "tools/assetgen/Pack.h"

#include <string>

namespace assetgen {

namespace {

const Rgb kGemColours[4] = {pal::rose, pal::teal, pal::violet, pal::blue};

// Heart mould tray 240 x 170 at (332, 184); its cavity is centred 29 px above the middle,
// where the molten fill picture (331, 213) lies.
void mould(Canvas& g, Rgb fill, bool filled) {
    g.roundRect(6, 30, 228, 134, 26, pal::silver, pal::ink.withAlpha(0.6), 4);
    g.roundRect(14, 38, 212, 118, 20, pal::silver.lighter(0.4));
    g.heart(119, 56, 140, filled ? fill : pal::silver.darker(0.25), pal::ink.withAlpha(0.5), 3);
}

void fan(Canvas& g, double angle) {
    g.circle(23, 23, 21, pal::sky.lighter(0.5), pal::blue, 2);
    g.save();
    g.translate(23, 23);
    g.rotate(angle);
    for (int i = 0; i < 4; ++i) {
        g.ellipse(0, -10, 5, 10, pal::blue);
        g.rotate(90);
    }
    g.restore();
    g.circle(23, 23, 4, pal::ink);
}

}  // namespace

void makeMaking(Pack& pack) {
    pack.png("JewMaking/bg.png", 640, 960, [](Canvas& g) {
        g.verticalGradient(0, 0, 640, 960, pal::lilac.lighter(0.6), pal::peach.lighter(0.3));
        for (int i = 0; i < 5; ++i) g.roundRect(30 + i * 124, 40, 100, 70, 10, pal::white.withAlpha(0.35));
        g.rect(0, g.up(130), 640, 130, pal::wood);
        g.rect(0, g.up(134), 640, 14, pal::brown);
        g.rect(40, g.up(60), 30, 60, pal::brown);
        g.rect(570, g.up(60), 30, 60, pal::brown);
        // Tool wall.
        g.rect(400, 300, 200, 120, pal::wood.lighter(0.3));
        for (int i = 0; i < 4; ++i) g.line(430 + i * 45, 320, 430 + i * 45, 400, 6, pal::silver.darker(0.3));
        g.caption("workshop", 945, 12);
    });
    const char* stepNames[3] = {"cast", "cool", "decorate"};
    const Rgb stepColours[3] = {pal::coral, pal::sky, pal::violet};
    for (int i = 0; i < 3; ++i) {
        pack.png("JewMaking/making/btn_" + std::to_string(i) + ".png", 120, 120, [&](Canvas& g) {
            g.button(60, 54, 50, stepColours[i]);
            if (i == 0) {
                g.heart(60, 50, 48, pal::gold, pal::white, 3);
            } else if (i == 1) {
                for (int k = 0; k < 3; ++k) {
                    g.save();
                    g.translate(60, 50);
                    g.rotate(k * 60);
                    g.line(0, -24, 0, 24, 5, pal::white);
                    g.restore();
                }
            } else {
                g.gem(60, 52, 46, pal::teal);
            }
            g.caption(stepNames[i], 106, 14);
        });
    }
    pack.png("JewMaking/making/mItem1.png", 240, 170, [](Canvas& g) {
        mould(g, pal::silver, false);
        g.caption("mould", 16, 12);
    });
    pack.png("JewMaking/making/mItem2.png", 150, 120, [](Canvas& g) {
        g.heart(75, 60, 136, pal::amber.withAlpha(0.95), pal::coral, 3);
        g.ellipse(55, 40, 16, 8, pal::gold.lighter(0.5));
    });
    pack.png("JewMaking/making/mItem3.png", 200, 190, [](Canvas& g) {
        // Crucible with a spout on the right and a handle on the left.
        g.roundRect(4, 70, 50, 18, 8, pal::brown, pal::ink, 2);
        g.polygon({{40, 40}, {170, 40}, {196, 28}, {176, 62}, {160, 170}, {50, 170}}, pal::silver.darker(0.2),
                  pal::ink.withAlpha(0.7), 4);
        g.ellipse(105, 44, 64, 14, pal::amber, pal::coral, 3);
        g.caption("container", 130, 13);
    });
    // Stream from the crucible's spout (top left, the picture's anchor) down into the mould.
    pack.png("JewMaking/making/mItem4.png", 140, 290, [](Canvas& g) {
        cairo_t* cr = g.cr();
        cairo_move_to(cr, 8, 0);
        cairo_curve_to(cr, 60, 20, 96, 120, 96, 282);
        cairo_set_source_rgba(cr, pal::amber.r, pal::amber.g, pal::amber.b, 0.95);
        cairo_set_line_width(cr, 18);
        cairo_stroke(cr);
        cairo_move_to(cr, 8, 0);
        cairo_curve_to(cr, 60, 20, 96, 120, 96, 282);
        cairo_set_source_rgba(cr, 1, 0.9, 0.5, 0.8);
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
    });
    pack.png("JewMaking/making/mItem5.png", 240, 170, [](Canvas& g) {
        mould(g, pal::gold, true);
        g.sparkle(80, 50, 12, pal::white);
        g.caption("cast heart", 16, 12);
    });

    // Fridge, 480 x 640 at (297, 384); its pictures are placed in its own coordinates.
    pack.png("JewMaking/frige/bg.png", 480, 640, [](Canvas& g) {
        g.roundRect(6, 6, 468, 628, 40, pal::white, pal::blue, 6);
        g.roundRect(36, 40, 408, 470, 20, pal::sky.lighter(0.5), pal::blue.withAlpha(0.6), 3);
        g.rect(36, 300, 408, 8, pal::blue.withAlpha(0.4));
        g.roundRect(36, 520, 408, 100, 16, pal::silver.lighter(0.3), pal::blue.withAlpha(0.5), 3);
        g.caption("fridge", 20, 16);
    });
    pack.png("JewMaking/frige/item_m1.png", 200, 140, [](Canvas& g) {
        g.roundRect(10, 20, 180, 110, 18, pal::silver, pal::ink.withAlpha(0.5), 3);
        g.heart(100, 72, 100, pal::coral, pal::amber, 3);
        g.radialGlow(100, 72, 60, pal::gold.withAlpha(0.5), pal::gold.withAlpha(0));
        g.caption("hot heart", 12, 11);
    });
    pack.png("JewMaking/frige/item3.png", 200, 140, [](Canvas& g) {
        g.roundRect(10, 20, 180, 110, 18, pal::silver, pal::ink.withAlpha(0.5), 3);
        g.heart(100, 72, 100, pal::gold, pal::amber.darker(0.2), 3);
        g.sparkle(75, 55, 10, pal::white);
        g.caption("cool heart", 12, 11);
    });
    // The door, hinged on its right edge: the game squeezes it towards that edge to close it
    // and widens it to swing it open, drawn in perspective (the free edge is shorter).
    pack.png("JewMaking/frige/item_m2.png", 110, 420, [](Canvas& g) {
        g.polygon({{4, 40}, {106, 4}, {106, 416}, {4, 380}}, pal::sky.lighter(0.2), pal::blue, 5);
        g.roundRect(14, 160, 12, 100, 6, pal::silver.darker(0.3));
        for (int i = 0; i < 3; ++i) g.sparkle(64, 110 + i * 100, 14, pal::white);
        g.caption("door", 360, 12);
    });
    pack.png("JewMaking/frige/item_m3.png", 110, 60, [](Canvas& g) {
        g.roundRect(3, 3, 104, 54, 10, pal::ink.lighter(0.2), pal::silver, 3);
        g.text("-18", 55, 30, 26, pal::mint);
    });
    pack.png("JewMaking/frige/item_m4.png", 40, 40, [](Canvas& g) {
        g.circle(20, 20, 16, pal::mint, pal::teal, 3);
    });
    pack.png("JewMaking/frige/item_m5.png", 46, 46, [](Canvas& g) { fan(g, 0); });
    // Frames 1 to 4 of the running fan.
    for (int f = 1; f <= 4; ++f) {
        pack.png("JewMaking/frige/" + std::to_string(f) + ".png", 46, 46, [&](Canvas& g) { fan(g, f * 22.5); });
    }

    // Decorating: gem tray 150 x 500 at (556, 465); gem homes at 45, 172, 295, 425 from its bottom.
    pack.png("JewMaking/decor/gride.png", 150, 500, [](Canvas& g) {
        g.roundRect(6, 6, 138, 488, 24, pal::wood, pal::brown, 5);
        const double homes[4] = {45, 172, 295, 425};
        const double xs[4] = {73, 69, 65, 70};
        for (int i = 0; i < 4; ++i) g.circle(xs[i], g.up(homes[i]), 42, pal::rose.lighter(0.6), pal::brown, 2);
        g.caption("gems", 22, 14);
    });
    for (int i = 0; i < 4; ++i) {
        pack.png("JewMaking/decor/gItem" + std::to_string(i + 1) + ".png", 76, 76, [&](Canvas& g) {
            g.gem(38, 36, 64, kGemColours[i]);
        });
        pack.png("JewMaking/decor/aItem" + std::to_string(i + 1) + ".png", 70, 70, [&](Canvas& g) {
            g.circle(35, 35, 32, pal::gold, pal::amber.darker(0.2), 3);
            g.gem(35, 34, 50, kGemColours[i]);
        });
    }
    // Heart pendant 420 x 704 at (236, 360); settings at the placed gems' spots.
    pack.png("JewMaking/decor/dammy.png", 420, 704, [](Canvas& g) {
        cairo_t* cr = g.cr();
        cairo_move_to(cr, 40, 0);
        cairo_curve_to(cr, 60, 80, 150, 120, 210, g.up(545));
        cairo_move_to(cr, 380, 0);
        cairo_curve_to(cr, 360, 80, 270, 120, 210, g.up(545));
        cairo_set_source_rgba(cr, pal::gold.r, pal::gold.g, pal::gold.b, 1);
        cairo_set_line_width(cr, 10);
        cairo_stroke(cr);
        g.heart(210, g.up(430), 380, pal::gold.lighter(0.2), pal::amber.darker(0.2), 8);
        g.heart(210, g.up(430), 320, pal::cream, pal::amber, 3);
        const Pt settings[4] = {{210, 511}, {96, 494}, {324, 494}, {216, 318}};
        for (const Pt& s : settings) g.circle(s.x, g.up(s.y), 36, pal::white, pal::amber, 4);
        g.caption("jewelry piece", g.up(230), 14);
    });
}

}  // namespace assetgen
