// Jewelry making: casting (crucible, stream, heart mould), cooling (fridge with door and a
// running fan) and decorating (gem tray, heart pendant with four settings).
#include "tools/assetgen/ArtKit.h"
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

// A pegboard with the jeweller's tools hanging on it.
void toolBoard(Canvas& g, double x, double y, double w, double h) {
    g.rect(x + 8, y + 10, w, h, pal::ink.withAlpha(0.12));
    g.roundRect(x, y, w, h, 10, pal::peach.lighter(0.2), pal::wood.darker(0.2), 4);
    for (double py = y + 16; py < y + h - 8; py += 22)
        for (double px = x + 16; px < x + w - 8; px += 22) g.circle(px, py, 2.5, pal::wood.darker(0.2).withAlpha(0.5));
    // Hammer.
    g.roundRect(x + 30, y + 40, 12, 110, 5, pal::wood, pal::brown.darker(0.2), 2);
    g.roundRect(x + 14, y + 28, 46, 24, 6, pal::silver, kit::outline(0.6), 2);
    // Pliers.
    g.save();
    g.translate(x + 96, y + 40);
    g.polygon({{-4, 0}, {4, 0}, {12, 60}, {4, 110}, {-2, 110}, {2, 60}}, pal::rose, kit::outline(0.6), 2);
    g.polygon({{4, 0}, {-4, 0}, {-12, 60}, {-4, 110}, {2, 110}, {-2, 60}}, pal::rose.darker(0.1), kit::outline(0.6), 2);
    g.polygon({{-6, -30}, {6, -30}, {4, 2}, {-4, 2}}, pal::silver, kit::outline(0.6), 2);
    g.restore();
    // Brush and a roll of gold wire.
    g.roundRect(x + 140, y + 30, 10, 100, 4, pal::teal, kit::outline(0.6), 2);
    g.polygon({{x + 138, y + 130}, {x + 152, y + 130}, {x + 156, y + 160}, {x + 134, y + 160}}, pal::ink.lighter(0.3));
    g.ring(x + 60, y + h - 40, 18, 8, pal::gold);
    g.ring(x + 60, y + h - 40, 10, 3, pal::amber);
}

// A small kiln on the bench with a glowing door and its chimney going up.
void kiln(Canvas& g, double cx, double baseY) {
    kit::pipe(g, {{cx, baseY - 150}, {cx, 0}}, 22, pal::silver.darker(0.15));
    kit::shadow(g, cx, baseY, 80, 10);
    kit::machineBody(g, cx - 64, baseY - 150, 128, 150, 24, pal::coral.darker(0.1));
    g.roundRect(cx - 36, baseY - 110, 72, 64, 30, pal::ink.lighter(0.1), kit::outline(), 3);
    g.radialGlow(cx, baseY - 76, 44, pal::gold.lighter(0.5), pal::amber.withAlpha(0));
    for (int i = 0; i < 3; ++i) g.ellipse(cx - 18 + i * 18, baseY - 60, 8, 14 - (i % 2) * 4, pal::amber.lighter(0.2));
    kit::dial(g, cx, baseY - 128, 12, 40, pal::silver);
}

}  // namespace

void makeMaking(Pack& pack) {
    pack.png("JewMaking/bg.png", 640, 960, [](Canvas& g) {
        const double benchTop = g.up(150), benchFront = g.up(100);
        kit::wall(g, 0, benchTop, pal::lilac.lighter(0.3), kit::Paper::Dots);
        // Wood panelling on the lower wall.
        g.rect(0, g.up(330), 640, benchTop - g.up(330), pal::wood.lighter(0.35));
        for (double x = 20; x < 640; x += 80) g.roundRect(x, g.up(316), 60, 150, 8, pal::wood.lighter(0.45), pal::wood, 2);
        g.rect(0, g.up(334), 640, 8, pal::wood.darker(0.1));
        kit::pendantLamp(g, 330, 0, 60, 96, pal::teal);
        kit::window(g, 220, 70, 180, 140, pal::gold);
        toolBoard(g, 440, 300, 180, 210);
        kit::shelf(g, 14, g.up(320) - 14, 170, pal::wood,
                   {{kit::Good::Jar, pal::rose, 52}, {kit::Good::Bottle, pal::mint, 60}, {kit::Good::Jar, pal::teal, 48}});
        kiln(g, 566, benchTop);
        // The workbench across the bottom.
        g.verticalGradient(0, benchTop, 640, benchFront - benchTop, pal::wood.lighter(0.15), pal::wood.lighter(0.3));
        g.line(0, benchTop, 640, benchTop, 3, pal::brown.darker(0.2));
        g.roundRect(-10, benchFront - 6, 660, 16, 8, pal::wood.lighter(0.1), pal::brown.darker(0.2), 3);
        g.verticalGradient(0, benchFront + 10, 640, 960 - benchFront, pal::wood.darker(0.1), pal::wood.darker(0.35));
        for (int i = 0; i < 3; ++i) {
            g.roundRect(24 + i * 206, benchFront + 22, 180, 56, 8, pal::wood, pal::brown.darker(0.2), 2.5);
            g.roundRect(24 + i * 206 + 74, benchFront + 44, 32, 10, 5, pal::gold, pal::amber.darker(0.3), 1.5);
        }
        kit::vignette(g, 0.14);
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
