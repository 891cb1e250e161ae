// Jewelry making: casting (crucible, stream, heart mould), cooling (fridge with door and a
// running fan) and decorating (gem tray, heart pendant with four settings).
#include "tools/assetgen/ArtKit.h"
#include "tools/assetgen/Pack.h"

#include <string>

namespace assetgen {

namespace {

// Hands the Pack one picture at a time: a path, a pixel size and a callback that paints it on a
// Canvas. The helpers above makeMaking draw the objects, with a flag or angle choosing the
// variant, so pictures that replace one another keep the same outline. Overlaid pictures rely on
// matching coordinates instead, so moving one part can spoil its fit with another. Positions count
// down from the top left, and g.up() converts a height measured from the bottom. Later calls paint
// over earlier ones, so their order decides what stays visible.
const Rgb kGemColours[4] = {pal::rose, pal::teal, pal::violet, pal::blue};

// Heart mould tray 240 x 170 at (332, 184); its cavity is centred 29 px above the middle,
// where the molten fill picture (331, 213) lies.
void mould(Canvas& g, Rgb fill, bool filled) {
    kit::shadow(g, 120, 160, 116, 12, 0.25);
    kit::machineBody(g, 6, 30, 228, 130, 26, pal::silver);
    // This larger, darker heart lies 2 px lower than the cavity painted over it, so what remains
    // visible reads as the cavity's rim.
    g.heart(119, 58, 146, pal::silver.darker(0.35), kit::outline(0.6), 3);
    // The fill colour counts only when filled is true; an empty mould gets dark silver whatever is
    // passed. The centre (119, 56) is the picture's middle (120, 85) moved 1 px left and 29 px up,
    // matching the step from (332, 184) to (331, 213) in the scene.
    g.heart(119, 56, 140, filled ? fill : pal::silver.darker(0.2), pal::silver.darker(0.45), 2);
    if (filled) g.ellipse(96, 38, 18, 9, pal::white.withAlpha(0.6));
    // The two grips span -2 to 14 and 226 to 242, so each loses its outer 2 px at the picture's
    // edge and the mould stays symmetrical.
    for (double x : {-2.0, 226.0}) g.roundRect(x, 76, 16, 40, 7, pal::ink.lighter(0.15), kit::outline(0.7), 2);
}

// Draws the fan at a blade angle in degrees. Only the blades turn: the housing is painted before
// the rotation and the guard ring and hub after it is undone. With four equal blades the picture
// repeats every 90 degrees.
void fan(Canvas& g, double angle) {
    g.circle(23, 23, 21, pal::silver.lighter(0.2), kit::outline(0.7), 2);
    g.circle(23, 23, 17, pal::sky.lighter(0.4));
    g.save();
    g.translate(23, 23);
    g.rotate(angle);
    for (int i = 0; i < 4; ++i) {
        g.save();
        // The 12 degree offset sits inside its own save and restore, so it does not add up. Only
        // the 90 degree turn below carries over, putting the blades at angle + 12, + 102, + 192
        // and + 282.
        g.rotate(12);
        g.ellipse(0, -9, 5.5, 9, pal::blue, pal::blue.darker(0.3), 1);
        g.restore();
        g.rotate(90);
    }
    g.restore();
    g.ring(23, 23, 12, 1.2, kit::outline(0.3));
    // The hub comes last because the blades all meet at the centre and it has to cover their inner
    // ends.
    g.circle(23, 23, 4, pal::silver.darker(0.3), kit::outline(0.7), 1);
}

// A snowflake of six arms.
void snowflake(Canvas& g, double cx, double cy, double r, Rgb c) {
    // Three turns are enough for six arms, since each line runs right through the centre. At 0, 60
    // and 120 degrees the two ends of each line make opposite arms.
    for (int k = 0; k < 3; ++k) {
        g.save();
        g.translate(cx, cy);
        g.rotate(k * 60);
        // The minimum width keeps small flakes visible: at r = 8 the factor gives 1.28, so 1.5 is
        // used, while at r = 26 it gives 4.16.
        g.line(0, -r, 0, r, std::max(1.5, r * 0.16), c);
        // The sign e mirrors the pair of twigs to both ends of the line. For r = 26 a twig leaves
        // the arm 14.3 px from the centre and ends 20.8 px out and 7.8 px to the side.
        for (double e : {-1.0, 1.0}) {
            g.line(0, e * r * 0.55, r * 0.3, e * r * 0.8, std::max(1.2, r * 0.12), c);
            g.line(0, e * r * 0.55, -r * 0.3, e * r * 0.8, std::max(1.2, r * 0.12), c);
        }
        g.restore();
    }
}

// A tray with a heart in the fridge, hot (glowing, steaming) or cooled (shining gold).
void heartTray(Canvas& g, bool hot) {
    // Tray and heart have the same place and size in both states, so the cooled picture can
    // replace the hot one without a jump.
    g.roundRect(10, 20, 180, 110, 18, pal::silver, kit::outline(0.6), 3);
    g.roundRect(18, 28, 164, 94, 14, pal::silver.lighter(0.35));
    if (hot) {
        // The glow goes under the heart; painted afterwards it would tint the heart and its amber
        // edge.
        g.radialGlow(100, 74, 70, pal::coral.lighter(0.3).withAlpha(0.7), pal::coral.withAlpha(0));
        g.heart(100, 74, 100, pal::coral, pal::amber, 3);
        for (double x : {70.0, 100.0, 130.0}) {
            cairo_move_to(g.cr(), x, 40);
            // Control points 10 px to the left and then to the right bend each wisp into an S as
            // it rises from y 40 to y 8.
            cairo_curve_to(g.cr(), x - 10, 30, x + 10, 22, x, 8);
            g.strokePath(4, pal::white.withAlpha(0.8));
        }
    } else {
        g.heart(100, 74, 100, pal::gold, pal::amber.darker(0.2), 3);
        g.ellipse(80, 56, 12, 7, pal::white.withAlpha(0.7));
        g.sparkle(128, 52, 10, pal::white);
        snowflake(g, 40, 40, 8, pal::white);
    }
}

// A pegboard with the jeweller's tools hanging on it.
void toolBoard(Canvas& g, double x, double y, double w, double h) {
    g.rect(x + 8, y + 10, w, h, pal::ink.withAlpha(0.12));
    g.roundRect(x, y, w, h, 10, pal::peach.lighter(0.2), pal::wood.darker(0.2), 4);
    // Holes sit on a 22 px grid starting 16 px in, and stop 8 px short of the far edges. The 180 x
    // 210 board gets 8 columns and 9 rows.
    for (double py = y + 16; py < y + h - 8; py += 22)
        for (double px = x + 16; px < x + w - 8; px += 22) g.circle(px, py, 2.5, pal::wood.darker(0.2).withAlpha(0.5));
    // Hammer.
    g.roundRect(x + 30, y + 40, 12, 110, 5, pal::wood, pal::brown.darker(0.2), 2);
    // The tools keep fixed offsets and sizes from the board's corner, and only the wire roll
    // follows h. A board much smaller than 180 x 210 would let them overlap or hang over its edge.
    g.roundRect(x + 14, y + 28, 46, 24, 6, pal::silver, kit::outline(0.6), 2);
    // Pliers.
    g.save();
    g.translate(x + 96, y + 40);
    g.polygon({{-4, 0}, {4, 0}, {12, 60}, {4, 110}, {-2, 110}, {2, 60}}, pal::rose, kit::outline(0.6), 2);
    // This is the mirror image of the arm before it, painted on top so that the two cross like a
    // hinged pair. The jaws follow and cover the upper ends of both.
    g.polygon({{4, 0}, {-4, 0}, {-12, 60}, {-4, 110}, {2, 110}, {-2, 60}}, pal::rose.darker(0.1), kit::outline(0.6), 2);
    g.polygon({{-6, -30}, {6, -30}, {4, 2}, {-4, 2}}, pal::silver, kit::outline(0.6), 2);
    g.restore();
    // Brush and a roll of gold wire.
    g.roundRect(x + 140, y + 30, 10, 100, 4, pal::teal, kit::outline(0.6), 2);
    g.polygon({{x + 138, y + 130}, {x + 152, y + 130}, {x + 156, y + 160}, {x + 134, y + 160}}, pal::ink.lighter(0.3));
    g.ring(x + 60, y + h - 40, 18, 8, pal::gold);
    g.ring(x + 60, y + h - 40, 10, 3, pal::amber);
}

// A small kiln on the bench with a glowing door; its chimney bends out through the right
// wall below the tool board, not up behind the next button.
void kiln(Canvas& g, double cx, double baseY) {
    // With baseY at 810 the pipe turns at y 550, clear of the tool board that ends at 510. It runs
    // 20 px past the picture so its end is never seen, and the body painted later covers the joint
    // at the bottom.
    kit::pipe(g, {{cx, baseY - 150}, {cx, baseY - 260}, {g.w() + 20.0, baseY - 260}}, 22, pal::silver.darker(0.15));
    kit::shadow(g, cx, baseY, 80, 10);
    kit::machineBody(g, cx - 64, baseY - 150, 128, 150, 24, pal::coral.darker(0.1));
    g.roundRect(cx - 36, baseY - 110, 72, 64, 30, pal::ink.lighter(0.1), kit::outline(), 3);
    g.radialGlow(cx, baseY - 76, 44, pal::gold.lighter(0.5), pal::amber.withAlpha(0));
    // The i % 2 term shortens the middle flame to 10 against 14 for its neighbours.
    for (int i = 0; i < 3; ++i) g.ellipse(cx - 18 + i * 18, baseY - 60, 8, 14 - (i % 2) * 4, pal::amber.lighter(0.2));
    kit::dial(g, cx, baseY - 128, 12, 40, pal::silver);
}

}  // namespace

// The callbacks inside the loops capture the loop variable by reference, so they must run during
// the png() call; one kept for later would read a variable that no longer exists.
void makeMaking(Pack& pack) {
    pack.png("JewMaking/bg.png", 640, 960, [](Canvas& g) {
        // In this 960 px high picture the bench top begins at y 810 and its front edge is at y
        // 860. The wall, kiln and bench all take their limits from these two values.
        const double benchTop = g.up(150), benchFront = g.up(100);
        kit::wall(g, 0, benchTop, pal::lilac.lighter(0.3), kit::Paper::Dots);
        // Wood panelling on the lower wall.
        g.rect(0, g.up(330), 640, benchTop - g.up(330), pal::wood.lighter(0.35));
        // Eight panels, 60 px wide with 20 px gaps, fill the width evenly from x 20 to 640. They
        // end at y 794, which leaves 16 px of plain wood above the bench.
        for (double x = 20; x < 640; x += 80) g.roundRect(x, g.up(316), 60, 150, 8, pal::wood.lighter(0.45), pal::wood, 2);
        // The rail covers y 626 to 634 and so hides the seam at y 630 where wallpaper meets wood.
        g.rect(0, g.up(334), 640, 8, pal::wood.darker(0.1));
        // The window keeps left of the back button (434 to 526 across).
        kit::window(g, 190, 76, 180, 140, pal::gold);
        toolBoard(g, 440, 300, 180, 210);
        kit::wallClock(g, 400, 282, 28);
        kit::shelf(g, 14, g.up(320) - 14, 170, pal::wood,
                   {{kit::Good::Jar, pal::rose, 52}, {kit::Good::Bottle, pal::mint, 60}, {kit::Good::Jar, pal::teal, 48}});
        kiln(g, 566, benchTop);
        // The workbench across the bottom.
        g.verticalGradient(0, benchTop, 640, benchFront - benchTop, pal::wood.lighter(0.15), pal::wood.lighter(0.3));
        g.line(0, benchTop, 640, benchTop, 3, pal::brown.darker(0.2));
        // Starting at -10 with a width of 660 pushes the rounded ends out of the picture, so the
        // edge looks continuous.
        g.roundRect(-10, benchFront - 6, 660, 16, 8, pal::wood.lighter(0.1), pal::brown.darker(0.2), 3);
        g.verticalGradient(0, benchFront + 10, 640, 960 - benchFront, pal::wood.darker(0.1), pal::wood.darker(0.35));
        for (int i = 0; i < 3; ++i) {
            // Drawers start at x 24, 230 and 436, leaving 24 px at both sides and 26 px between
            // them. The handle is centred, as 74 + 32 + 74 makes 180.
            g.roundRect(24 + i * 206, benchFront + 22, 180, 56, 8, pal::wood, pal::brown.darker(0.2), 2.5);
            g.roundRect(24 + i * 206 + 74, benchFront + 44, 32, 10, 5, pal::gold, pal::amber.darker(0.3), 1.5);
        }
        kit::vignette(g, 0.14);
        g.caption("workshop", 945, 12);
    });
    const char* stepNames[3] = {"cast", "cool", "decorate"};
    const Rgb stepColours[3] = {pal::coral, pal::sky, pal::violet};
    // The index ties together the file name, the button colour, the caption and the icon branch,
    // so reordering the steps means changing all of them.
    for (int i = 0; i < 3; ++i) {
        pack.png("JewMaking/making/btn_" + std::to_string(i) + ".png", 120, 120, [&](Canvas& g) {
            g.button(60, 54, 50, stepColours[i]);
            if (i == 0) {
                g.heart(60, 50, 48, pal::gold, pal::white, 3);
            } else if (i == 1) {
                snowflake(g, 60, 50, 26, pal::white);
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
        // The heart is centred in its own picture, so placing that picture at the cavity's spot is
        // enough to line them up. Its size of 136 stays just inside the cavity's 140.
        g.heart(75, 60, 136, pal::amber.withAlpha(0.95), pal::coral, 3);
        g.ellipse(55, 40, 16, 8, pal::gold.lighter(0.5));
    });
    pack.png("JewMaking/making/mItem3.png", 200, 190, [](Canvas& g) {
        // Crucible with a spout on the right and a handle on the left.
        g.roundRect(2, 66, 56, 22, 10, pal::brown, kit::outline(), 2.5);
        g.roundRect(8, 70, 40, 6, 3, pal::white.withAlpha(0.3));
        cairo_t* cr = g.cr();
        cairo_move_to(cr, 40, 40);
        cairo_line_to(cr, 170, 40);
        // The outline leaves the flat rim here for the spout, whose tip at x 198 almost touches
        // the right edge of the picture.
        cairo_line_to(cr, 198, 26);
        cairo_line_to(cr, 178, 62);
        cairo_curve_to(cr, 176, 120, 168, 160, 150, 172);
        cairo_line_to(cr, 60, 172);
        cairo_curve_to(cr, 42, 160, 36, 120, 40, 40);
        cairo_close_path(cr);
        g.gradientPath({40, 0}, {180, 0}, pal::silver.lighter(0.2), pal::silver.darker(0.3), kit::outline(0.8), 4);
        g.roundRect(52, 60, 10, 90, 5, pal::white.withAlpha(0.45));
        g.radialGlow(108, 44, 70, pal::gold.lighter(0.4).withAlpha(0.6), pal::gold.withAlpha(0));
        // The molten surface reaches 64 px either side of x 105, from 41 to 169, which fits the
        // rim drawn from 40 to 170.
        g.ellipse(105, 44, 64, 14, pal::amber, pal::coral, 3);
        g.ellipse(92, 41, 22, 5, pal::gold.lighter(0.5));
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
        // cairo_stroke clears the current path, so the same curve is built again for the thin
        // bright core. Both copies must stay identical or the core drifts out of the wider stream.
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
        kit::machineBody(g, 6, 6, 468, 622, 40, pal::sky.lighter(0.55));
        // The cold inside: frost at its edges, icicles, snowflakes and a wire shelf.
        kit::inset(g, 36, 40, 408, 470, 20, pal::sky.lighter(0.3));
        g.radialGlow(240, 280, 260, pal::white.withAlpha(0.55), pal::white.withAlpha(0));
        for (int k = 0; k < 12; ++k) {
            // Twelve icicles run from x 56 to 419, and k % 3 gives their tips a repeating depth of
            // y 60, 70 and 80.
            double x = 56 + k * 33;
            g.polygon({{x - 9, 44}, {x + 9, 44}, {x, 60.0 + (k % 3) * 10}}, pal::white.withAlpha(0.9));
        }
        for (Pt p : {Pt{90, 130}, Pt{380, 110}, Pt{150, 420}, Pt{330, 440}, Pt{260, 170}})
            snowflake(g, p.x, p.y, 14, pal::white.withAlpha(0.85));
        g.roundRect(40, 296, 400, 10, 5, pal::silver, kit::outline(0.5), 2);
        for (int k = 0; k < 9; ++k) g.line(60 + k * 45, 306, 60 + k * 45, 312, 3, pal::silver.darker(0.2));
        // Controls under it: room for the display, light and fan, then a dial and a grille.
        kit::inset(g, 36, 520, 408, 96, 16, pal::silver.lighter(0.2));
        kit::dial(g, 330, 568, 22, -60, pal::sky);
        kit::grille(g, 372, 540, 56, 56, 3, pal::silver);
        snowflake(g, 240, 22, 11, pal::blue);
        g.caption("fridge", 20, 16);
    });
    pack.png("JewMaking/frige/item_m1.png", 200, 140, [](Canvas& g) {
        heartTray(g, true);
        g.caption("hot heart", 12, 11);
    });
    pack.png("JewMaking/frige/item3.png", 200, 140, [](Canvas& g) {
        heartTray(g, false);
        g.caption("cool heart", 12, 11);
    });
    // The door, hinged on its right edge: the game squeezes it towards that edge to close it
    // and widens it to swing it open, drawn in perspective (the free edge is shorter).
    pack.png("JewMaking/frige/item_m2.png", 110, 420, [](Canvas& g) {
        // The free edge on the left is 340 px tall and the hinged edge on the right 412 px, which
        // gives the perspective. The glass panel below narrows the same way, so change both
        // together.
        g.polygon({{4, 40}, {106, 4}, {106, 416}, {4, 380}}, pal::sky.lighter(0.45), kit::outline(0.8), 5);
        g.polygon({{18, 58}, {94, 30}, {94, 390}, {18, 364}}, pal::sky.lighter(0.1).withAlpha(0.7), pal::white, 3);
        g.polygon({{30, 80}, {48, 72}, {30, 250}}, pal::white.withAlpha(0.5));
        g.roundRect(8, 160, 14, 100, 7, pal::silver.darker(0.3), kit::outline(0.7), 2);
        for (int i = 0; i < 3; ++i) snowflake(g, 62, 110 + i * 100, 13, pal::white);
        g.caption("door", 360, 12);
    });
    pack.png("JewMaking/frige/item_m3.png", 110, 60, [](Canvas& g) {
        g.roundRect(3, 3, 104, 54, 10, pal::ink.lighter(0.2), pal::silver, 3);
        g.text("-18", 55, 30, 26, pal::mint);
    });
    pack.png("JewMaking/frige/item_m4.png", 40, 40, [](Canvas& g) {
        kit::lamp(g, 20, 20, 12, pal::mint);
    });
    pack.png("JewMaking/frige/item_m5.png", 46, 46, [](Canvas& g) { fan(g, 0); });
    // Frames 1 to 4 of the running fan.
    for (int f = 1; f <= 4; ++f) {
        pack.png("JewMaking/frige/" + std::to_string(f) + ".png", 46, 46, [&](Canvas& g) { fan(g, f * 22.5); });
    }

    // Decorating: gem tray 150 x 500 at (556, 465); gem homes at 45, 172, 295, 425 from its bottom.
    pack.png("JewMaking/decor/gride.png", 150, 500, [](Canvas& g) {
        g.roundRect(10, 12, 138, 488, 24, pal::ink.withAlpha(0.2));
        g.roundRect(6, 6, 138, 488, 24, pal::wood, pal::brown.darker(0.2), 5);
        g.roundRect(16, 16, 118, 468, 18, pal::wood.lighter(0.15), pal::brown.withAlpha(0.5), 2);
        // Heights from the bottom, paired by index with the x positions in xs. They become y 455,
        // 328, 205 and 75, so the first well is the lowest.
        const double homes[4] = {45, 172, 295, 425};
        const double xs[4] = {73, 69, 65, 70};
        for (int i = 0; i < 4; ++i) {
            g.circle(xs[i], g.up(homes[i]) + 3, 43, pal::ink.withAlpha(0.25));
            // A radius of 42 makes each well 84 px across, a little wider than the 76 px pictures
            // of the loose gems.
            g.circle(xs[i], g.up(homes[i]), 42, pal::rose.darker(0.1), pal::brown.darker(0.2), 2.5);
            g.ellipse(xs[i], g.up(homes[i]) + 10, 30, 22, pal::rose.lighter(0.25));
        }
        g.caption("gems", 22, 14);
    });
    for (int i = 0; i < 4; ++i) {
        pack.png("JewMaking/decor/gItem" + std::to_string(i + 1) + ".png", 76, 76, [&](Canvas& g) {
            // The loose gem and its mounted version share a colour by index, while file names
            // count from 1: gItem1 and aItem1 both use kGemColours[0].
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
        // A second move_to starts a separate strand in the same path, so one stroke draws both
        // sides of the chain with equal width. They meet at (210, 159), and the heart is painted
        // over them afterwards.
        cairo_move_to(cr, 380, 0);
        cairo_curve_to(cr, 360, 80, 270, 120, 210, g.up(545));
        cairo_set_source_rgba(cr, pal::gold.r, pal::gold.g, pal::gold.b, 1);
        cairo_set_line_width(cr, 10);
        cairo_stroke(cr);
        g.heart(210, g.up(430), 380, pal::gold.lighter(0.2), pal::amber.darker(0.2), 8);
        g.heart(210, g.up(430), 320, pal::cream, pal::amber, 3);
        // Heights are measured from the bottom, so 511 becomes y 193. The side settings lie 114 px
        // either side of x 210, while the lowest sits at 216.
        const Pt settings[4] = {{210, 511}, {96, 494}, {324, 494}, {216, 318}};
        // With a radius of 36 the setting is slightly larger than the mounted gem's gold disc of
        // 32, so a rim stays visible once the gem is in place.
        for (const Pt& s : settings) g.circle(s.x, g.up(s.y), 36, pal::white, pal::amber, 4);
        g.caption("jewelry piece", g.up(230), 14);
    });
}

}  // namespace assetgen
