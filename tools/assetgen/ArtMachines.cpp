// The four making scenes: the two-button machine, the pouring bench, the coin-slot
// machine and the mirror try-on.
#include "tools/assetgen/ArtKit.h"
#include "tools/assetgen/Pack.h"

#include <cmath>
#include <string>

namespace assetgen {

namespace {

const Rgb kLiquids[5] = {pal::pink, pal::sky, pal::mint, pal::gold, pal::lilac};

void ring(Canvas& g, double cx, double cy, double r, Rgb stone) {
    g.ring(cx, cy, r, r * 0.22, pal::gold);
    g.ring(cx, cy, r, r * 0.06, pal::amber.darker(0.2));
    g.gem(cx, cy - r * 1.05, r * 0.9, stone);
}

void scene4(Pack& pack) {
    pack.png("Scene4/bg.png", 640, 960, [](Canvas& g) {
        kit::wall(g, 0, g.up(150), pal::mint, kit::Paper::Stripes);
        kit::floorTiles(g, g.up(150), pal::cream, pal::mint.lighter(0.3));
        kit::window(g, 30, 330, 110, 150, pal::coral);
        kit::pottedPlant(g, 590, g.up(60), 120, pal::rose);
        kit::shelf(g, 540, 420, 90, pal::wood, {{kit::Good::Books, pal::coral, 50}});
        kit::shadow(g, 360, g.up(165), 200, 22, 0.25);
        // The machine: a hopper of gems on top at the left, the two button sockets at (297, 710) and
        // (410, 698), a lit stage where the products appear at (333, 336), a tray below.
        for (double x : {226.0, 494.0}) g.roundRect(x - 24, g.up(175), 48, 26, 8, pal::teal.darker(0.45));
        // The hopper stands left of the back and next buttons (354 to 586 across, 54 to 146 down).
        g.polygon({{172, g.up(880)}, {344, g.up(880)}, {308, g.up(816)}, {210, g.up(816)}}, pal::silver.lighter(0.1),
                  kit::outline(0.8), 4);
        g.roundRect(180, g.up(876), 156, 8, 4, pal::white.withAlpha(0.5));
        for (int k = 0; k < 5; ++k) g.gem(198 + k * 30, g.up(872) + (k % 2) * 6 + 4, 26, k % 2 ? pal::rose : pal::sky);
        kit::machineBody(g, 180, g.up(820), 360, 640, 46, pal::mint.darker(0.12));
        kit::inset(g, 214, g.up(790), 292, 150, 26, pal::teal.darker(0.2));
        for (Pt socket : {Pt{297, g.up(710)}, Pt{410, g.up(698)}}) {
            g.circle(socket.x, socket.y + 4, 50, pal::ink.withAlpha(0.3));
            g.ring(socket.x, socket.y, 47, 6, pal::silver.lighter(0.3));
        }
        // Dials and a row of lights between the buttons and the stage.
        kit::dial(g, 236, g.up(586), 28, -50, pal::silver);
        kit::dial(g, 484, g.up(586), 28, 30, pal::gold);
        for (int k = 0; k < 5; ++k) kit::lamp(g, 300 + k * 30, g.up(596), 8, k % 2 ? pal::gold : pal::pink);
        g.roundRect(284, g.up(568), 152, 16, 8, pal::teal.darker(0.35));
        g.roundRect(290, g.up(565), 60, 10, 5, pal::mint.lighter(0.4));
        // The stage: a window with a light from above onto a turning pedestal.
        kit::inset(g, 210, g.up(482), 300, 276, 30, pal::sky.darker(0.1));
        g.polygon({{300, g.up(476)}, {366, g.up(476)}, {440, g.up(236)}, {226, g.up(236)}}, pal::white.withAlpha(0.25));
        kit::lamp(g, 333, g.up(470), 9, pal::gold);
        g.ellipse(333, g.up(232), 104, 20, pal::silver.darker(0.2), kit::outline(0.6), 3);
        g.ellipse(333, g.up(238), 96, 16, pal::silver.lighter(0.3));
        g.roundRect(214, g.up(478), 24, 230, 12, pal::white.withAlpha(0.25));
        // Gears and a pipe at the sides, the tray at the bottom.
        kit::gear(g, 170, g.up(420), 26, 10, pal::gold);
        kit::gear(g, 150, g.up(380), 16, 8, pal::silver, 10);
        // The pipe rises right of the next button (494 to 586 across).
        kit::pipe(g, {{540, g.up(660)}, {606, g.up(660)}, {606, g.up(960)}}, 14, pal::silver);
        for (int k = 0; k < 4; ++k) kit::lamp(g, 524, g.up(450) + k * 40, 7, k % 2 ? pal::gold : pal::rose);
        g.roundRect(220, g.up(200), 226, 26, 12, pal::wood, pal::brown.darker(0.3), 3);
        kit::grille(g, 460, g.up(230), 56, 48, 3, pal::mint.darker(0.2));
        g.caption("ring machine", 945, 12);
    });
    // The two buttons, each showing what it makes.
    const Rgb btnColours[2] = {pal::rose, pal::teal};
    for (int i = 0; i < 2; ++i) {
        pack.png("Scene4/btn_" + std::to_string(i) + ".png", 90, 90, [&](Canvas& g) {
            g.button(45, 42, 38, btnColours[i]);
            if (i == 0) {
                ring(g, 45, 50, 14, pal::sky);
            } else {
                g.ellipse(45, 46, 22, 13, pal::white.withAlpha(0), pal::gold, 5);
                for (int k = 0; k < 3; ++k) g.gem(33 + k * 12, 57 - (k == 1 ? 0 : 3), 11, pal::rose);
            }
            g.caption("button " + std::to_string(i + 1), 80, 12);
        });
    }
    pack.png("Scene4/item1.png", 220, 220, [](Canvas& g) {
        g.radialGlow(110, 110, 105, pal::gold.lighter(0.6).withAlpha(0.7), pal::gold.withAlpha(0));
        ring(g, 110, 130, 60, pal::rose);
        for (Pt p : {Pt{40, 50}, Pt{185, 80}, Pt{170, 185}}) g.sparkle(p.x, p.y, 12, pal::white);
        g.caption("ring", 205, 14);
    });
    pack.png("Scene4/item2.png", 220, 220, [](Canvas& g) {
        g.radialGlow(110, 110, 105, pal::gold.lighter(0.6).withAlpha(0.7), pal::gold.withAlpha(0));
        g.ellipse(110, 110, 90, 55, pal::white.withAlpha(0), pal::amber.darker(0.2), 18);
        g.ellipse(110, 110, 90, 55, pal::white.withAlpha(0), pal::gold, 12);
        for (int i = 0; i < 5; ++i) g.gem(40 + i * 35, 150 - (i == 2 ? 0 : (i % 2 ? 8 : 22)), 28, i % 2 ? pal::rose : pal::teal);
        for (Pt p : {Pt{30, 40}, Pt{190, 60}}) g.sparkle(p.x, p.y, 12, pal::white);
        g.caption("bracelet", 205, 14);
    });
    pack.png("Scene4/item4.png", 200, 280, [](Canvas& g) {
        // The customer cheers: her piece is ready.
        kit::Girl girl(100, 272, 250, pal::teal.lighter(0.2));
        girl.cheer = true;
        girl.look.hair = pal::blonde;
        girl.look.style = kit::Hair::Pigtails;
        girl.look.talking = true;
        kit::girl(g, girl);
        g.star(30, 30, 20, 8, 5, pal::gold);
        g.star(170, 50, 16, 7, 5, pal::gold);
        g.caption("all done!", 170, 14);
    });
}

void scene5(Pack& pack) {
    pack.png("Scene5/bg.png", 640, 960, [](Canvas& g) {
        // A potion kitchen: the bench runs across the bottom (its top 180 to 90 up), bottle 5
        // waits on the right-hand shelf at 511 up.
        const double benchTop = g.up(180), benchFront = g.up(90);
        kit::wall(g, 0, benchTop, pal::sky, kit::Paper::Dots);
        // Tiles behind the bench.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 11; ++col)
                g.roundRect(col * 60 - (row % 2) * 30 + 4, benchTop - 200 + row * 50 + 4, 52, 42, 6,
                            pal::white.withAlpha(0.35), pal::sky.darker(0.15).withAlpha(0.5), 1.5);
        kit::wallClock(g, 560, 200, 40);
        kit::shelf(g, 446, g.up(511), 180, pal::wood,
                   {{kit::Good::Jar, pal::lilac, 40}, {kit::Good::Vase, pal::coral, 56}});
        kit::shelf(g, 450, 290, 170, pal::wood,
                   {{kit::Good::Bottle, kLiquids[0], 60}, {kit::Good::Bottle, kLiquids[2], 70}, {kit::Good::Bottle, kLiquids[4], 56}});
        // The lamp hangs left of the back button (334 to 426 across).
        kit::pendantLamp(g, 200, 0, 30, 80, pal::gold);
        g.verticalGradient(0, benchTop, 640, benchFront - benchTop, pal::wood.lighter(0.1), pal::wood.lighter(0.3));
        g.line(0, benchTop, 640, benchTop, 3, pal::brown.darker(0.2));
        g.roundRect(-10, benchFront - 6, 660, 16, 8, pal::wood.lighter(0.1), pal::brown.darker(0.2), 3);
        g.verticalGradient(0, benchFront + 10, 640, 960 - benchFront, pal::wood.darker(0.1), pal::wood.darker(0.35));
        for (int i = 0; i < 4; ++i) g.roundRect(16 + i * 158, benchFront + 20, 136, 60, 8, pal::wood, pal::brown.darker(0.2), 2.5);
        kit::pottedPlant(g, 590, benchTop + 60, 90, pal::teal.lighter(0.3));
        kit::vignette(g, 0.14);
        g.caption("pouring bench", 945, 12);
    });
    // Tube rack: front of the stand, glass tube, its scale, back of the stand.
    pack.png("Scene5/making liqud/exItem1.png", 300, 130, [](Canvas& g) {
        // The stand's front: a collar round the tube's foot, a dial, lights and a knob.
        kit::machineBody(g, 6, 40, 288, 84, 22, pal::coral.lighter(0.1));
        g.roundRect(104, 14, 92, 40, 10, pal::gold, pal::amber.darker(0.3), 3);
        g.roundRect(110, 20, 80, 8, 4, pal::white.withAlpha(0.45));
        kit::dial(g, 56, 84, 22, -30, pal::gold);
        for (int k = 0; k < 3; ++k) kit::lamp(g, 206 + k * 26, 72, 7, k == 1 ? pal::mint : pal::gold);
        g.circle(244, 104, 10, pal::silver, kit::outline(0.7), 2);
        g.line(244, 104, 250, 97, 3, kit::outline(0.8));
        kit::grille(g, 104, 72, 92, 40, 3, pal::coral.darker(0.1));
        g.caption("tube stand", 100, 14);
    });
    pack.png("Scene5/making liqud/exItem2.png", 150, 520, [](Canvas& g) {
        // The glass tube, open at the top with a lip.
        g.roundRect(15, 6, 120, 508, 55, pal::sky.lighter(0.6).withAlpha(0.35), pal::blue.withAlpha(0.8), 6);
        g.ellipse(75, 14, 64, 11, pal::white.withAlpha(0.25), pal::blue.withAlpha(0.85), 5);
        g.roundRect(32, 60, 12, 380, 6, pal::white.withAlpha(0.6));
        g.roundRect(52, 70, 5, 200, 2.5, pal::white.withAlpha(0.4));
        // Two brass collars hold it, with a screw each.
        for (double y : {90.0, 330.0}) {
            g.roundRect(10, y, 130, 18, 8, pal::gold, pal::amber.darker(0.3), 2.5);
            g.roundRect(16, y + 3, 118, 4, 2, pal::white.withAlpha(0.5));
            kit::screw(g, 128, y + 9, 5);
        }
        g.caption("tube", 40, 14);
    });
    pack.png("Scene5/making liqud/exItem3.png", 150, 520, [](Canvas& g) {
        // Measuring scale and a little liquid left at the bottom of the tube, with bubbles.
        g.roundRect(27, 440, 96, 64, 40, pal::lilac.withAlpha(0.6));
        for (int k = 0; k < 6; ++k) g.circle(45 + (k * 23) % 60, 470 - (k * 17) % 40, 3 + k % 3, pal::white.withAlpha(0.6));
        for (int i = 0; i < 8; ++i) g.line(95, 100 + i * 45, 118, 100 + i * 45, 3, pal::ink.withAlpha(0.5));
        for (int i = 0; i < 4; ++i) g.line(105, 122 + i * 90, 118, 122 + i * 90, 2, pal::ink.withAlpha(0.35));
    });
    pack.png("Scene5/making liqud/exItem4.png", 320, 150, [](Canvas& g) {
        // The stand's back: its base plate and shadow.
        kit::shadow(g, 160, 112, 156, 30, 0.25);
        g.roundRect(20, 30, 280, 74, 22, pal::coral.darker(0.25), kit::outline(0.8), 4);
        g.roundRect(30, 36, 260, 10, 5, pal::white.withAlpha(0.3));
    });
    for (int i = 0; i < 5; ++i) {
        pack.png("Scene5/making liqud/item" + std::to_string(i + 1) + ".png", 120, 220, [&](Canvas& g) {
            g.bottle(60, 100, 100, 190, kLiquids[i]);
            g.caption("bottle " + std::to_string(i + 1), 206, 14);
        });
    }
    // Mixing bowl, 540 x 230; its layers share the group's size and centre.
    const int bw = 540, bh = 230;
    pack.png("Scene5/bowl/sItem1.png", bw, bh, [](Canvas& g) {
        g.ellipse(270, 70, 250, 55, pal::silver.darker(0.3), pal::ink.withAlpha(0.6), 4);
    });
    pack.png("Scene5/bowl/sItem2.png", bw, bh, [](Canvas& g) {
        g.ellipse(270, 82, 220, 40, pal::pink.withAlpha(0.9));
    });
    pack.png("Scene5/bowl/sItem3.png", bw, bh, [](Canvas& g) {
        cairo_t* cr = g.cr();
        cairo_move_to(cr, 20, 70);
        cairo_curve_to(cr, 40, 220, 500, 220, 520, 70);
        cairo_curve_to(cr, 460, 120, 80, 120, 20, 70);
        cairo_set_source_rgba(cr, pal::silver.r, pal::silver.g, pal::silver.b, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, pal::ink.r, pal::ink.g, pal::ink.b, 0.6);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        g.caption("mixing bowl", 185, 16);
    });
    pack.png("Scene5/bowl/sItem4.png", bw, bh, [](Canvas& g) {
        g.ellipse(270, 80, 225, 44, pal::lilac, pal::violet, 3);
        g.ellipse(220, 72, 60, 12, pal::white.withAlpha(0.5));
    });
    pack.png("Scene5/bowl/sItem5.png", bw, bh, [](Canvas& g) {
        g.line(380, 10, 320, 90, 10, pal::wood);
        g.ellipse(312, 96, 20, 12, pal::wood);
    });
    pack.png("Scene5/bowl/6.png", 500, 260, [](Canvas& g) {
        g.ellipse(250, 90, 230, 55, pal::violet.lighter(0.3), pal::violet, 4);
        cairo_t* cr = g.cr();
        cairo_move_to(cr, 20, 90);
        cairo_curve_to(cr, 40, 250, 460, 250, 480, 90);
        cairo_curve_to(cr, 420, 140, 80, 140, 20, 90);
        cairo_set_source_rgba(cr, pal::gold.r, pal::gold.g, pal::gold.b, 1);
        cairo_fill(cr);
        for (int i = 0; i < 6; ++i) g.sparkle(110 + i * 55, 80 + (i % 2) * 14, 10, pal::white);
        g.caption("finished mix", 200, 16);
    });
    pack.png("Scene5/bowl/star.png", 60, 60, [](Canvas& g) {
        g.star(30, 30, 28, 12, 5, pal::gold, pal::white, 3);
    });
}

// The coin-slot machine. Scene points (y up) and what lies there:
//   slot (167, 511) on the body's left edge, left of the front panel (piece 4, 300 x 200 at
//   (334, 400), drawn 210 to 458 across and 304 to 496 up); switch (362, 620) above it;
//   output (364, 264): the finished bracelet (piece 5, 150 x 160) slides from (364, 508),
//   hidden behind the panel, down into the tray under it; its drawing fills only the lowest
//   68 px of its picture. Charms (pieces 1 to 3, 90 x 90) wait on a cushion in front,
//   drawn small enough that their neighbours' do not overlap.
constexpr double kPanelLeft = 210, kPanelRight = 458, kPanelTop = 496, kPanelBottom = 304;
constexpr double kBraceletH = 68;

// A charm on its ring: the heart, star or moon token that goes into the slot.
void charm(Canvas& g, double cx, double cy, int kind) {
    const Rgb colours[3] = {pal::rose, pal::gold, pal::lilac};
    g.ring(cx, cy - 24, 5, 3, pal::amber.darker(0.2));
    g.circle(cx + 2, cy + 3, 24, pal::ink.withAlpha(0.2));
    g.circle(cx, cy, 24, pal::gold.lighter(0.35), pal::amber.darker(0.25), 3);
    g.circle(cx, cy, 18, pal::cream, pal::amber.withAlpha(0.7), 1.5);
    switch (kind) {
    case 0: g.heart(cx, cy + 1, 25, colours[0], colours[0].darker(0.3), 1.5); break;
    case 1: g.star(cx, cy + 1, 15, 6.5, 5, colours[1].darker(0.05), pal::amber.darker(0.3), 1.5); break;
    default:
        g.circle(cx - 1, cy, 12.5, pal::violet.lighter(0.2));
        g.circle(cx + 5.5, cy - 4.5, 10, pal::cream);
    }
    g.sparkle(cx - 10, cy - 10, 5.5, pal::white);
}

void scene6(Pack& pack) {
    pack.png("Scene6/bg.png", 640, 960, [](Canvas& g) {
        kit::wall(g, 0, g.up(230), pal::lilac, kit::Paper::Diamonds);
        kit::floorBoards(g, g.up(230), pal::wood);
        kit::wallPicture(g, 22, 190, 76, 96, pal::gold, true);
        kit::pottedPlant(g, 596, g.up(205), 110, pal::coral);
        // The lamp hangs left of the back button (354 to 446 across).
        kit::pendantLamp(g, 250, 0, 120, 100, pal::rose);
        kit::shadow(g, 333, g.up(178), 250, 26, 0.28);
        // Body on two feet.
        for (double x : {160.0, 506.0}) g.roundRect(x - 26, g.up(196), 52, 24, 8, pal::violet.darker(0.35));
        kit::machineBody(g, 118, g.up(720), 430, 530, 48, pal::lilac.darker(0.05));
        // Lights round the hood.
        for (int i = 0; i < 9; ++i) {
            double a = (200 + i * 17.5) * 3.14159265 / 180;
            kit::lamp(g, 333 + 190 * std::cos(a), g.up(560) + 170 * std::sin(a) * 0.9, 8,
                      i % 3 == 0 ? pal::gold : i % 3 == 1 ? pal::pink : pal::mint);
        }
        // The switch: a big round push button on a plate, with a dial on each side.
        kit::inset(g, 296, g.up(674), 132, 108, 26, pal::violet);
        g.button(362, g.up(620), 34, pal::rose);
        kit::dial(g, 218, g.up(628), 34, -40, pal::silver);
        kit::dial(g, 486, g.up(628), 28, 55, pal::gold);
        // The slot: a lit slit in a plate on the body's left edge, a coin and an arrow above.
        kit::inset(g, 130, g.up(566), 74, 112, 18, pal::violet.darker(0.1));
        g.roundRect(160, g.up(544), 14, 66, 7, pal::ink, pal::gold, 3);
        g.line(167, g.up(540), 167, g.up(484), 3, pal::gold.lighter(0.5).withAlpha(0.6));
        g.coin(167, g.up(590), 12, 1.0);
        g.arrow(167, g.up(566) - 4, 18, 90, pal::gold, pal::amber.darker(0.3));
        // Pipes and a gear at the sides, a grille low down.
        kit::pipe(g, {{120, g.up(420)}, {96, g.up(420)}, {96, g.up(260)}, {120, g.up(260)}}, 12, pal::silver);
        kit::gear(g, 524, g.up(420), 22, 10, pal::gold);
        kit::gear(g, 510, g.up(380), 14, 8, pal::silver.darker(0.1), 12);
        kit::grille(g, 136, g.up(290), 60, 80, 4, pal::lilac.darker(0.15));
        kit::grille(g, 472, g.up(290), 60, 80, 4, pal::lilac.darker(0.15));
        // The output tray under the panel: a dark opening with a lip in front.
        kit::inset(g, 262, g.up(kPanelBottom + 4), 204, 126, 16, pal::violet.darker(0.45));
        g.roundRect(252, g.up(186), 224, 20, 10, pal::gold, pal::amber.darker(0.3), 3);
        // The velvet cushion the charms wait on.
        kit::shadow(g, 348, g.up(92), 150, 22, 0.25);
        g.ellipse(348, g.up(108), 140, 46, pal::rose.darker(0.05), pal::rose.darker(0.4), 3);
        g.ellipse(340, g.up(116), 112, 28, pal::rose.lighter(0.25));
        for (double x : {220.0, 476.0}) g.circle(x, g.up(104), 9, pal::gold, pal::amber.darker(0.3), 2);
        g.caption("charm machine", 945, 12);
    });
    for (int i = 0; i < 3; ++i) {
        const char* labels[3] = {"heart", "star", "moon"};
        pack.png("Scene6/item" + std::to_string(i + 1) + ".png", 90, 90, [&](Canvas& g) {
            charm(g, 45, 47, i);
            g.caption(labels[i], 80, 12);
        });
    }
    // The front panel: a window onto turning gears and one lamp per charm.
    pack.png("Scene6/item4.png", 300, 200, [](Canvas& g) {
        double x = kPanelLeft - 184, w = kPanelRight - kPanelLeft, y = 200 - (kPanelTop - 300), h = kPanelTop - kPanelBottom;
        kit::machineBody(g, x, y, w, h, 22, pal::violet);
        kit::inset(g, x + 22, y + 20, w - 44, 96, 14, pal::sky.darker(0.3));
        kit::gear(g, x + 78, y + 70, 30, 12, pal::gold, 8);
        kit::gear(g, x + 130, y + 56, 20, 9, pal::silver, 0);
        kit::gear(g, x + 174, y + 78, 26, 11, pal::amber, 14);
        g.roundRect(x + 28, y + 24, w - 56, 14, 7, pal::white.withAlpha(0.3));
        const Rgb lit[3] = {pal::rose, pal::gold, pal::lilac};
        for (int k = 0; k < 3; ++k) kit::lamp(g, x + w / 2 + (k - 1) * 56, y + 146, 13, lit[k]);
        g.caption("machine", 180, 13);
    });
    // The finished charm bracelet on its card.
    pack.png("Scene6/item5.png", 150, 160, [](Canvas& g) {
        double top = 160 - kBraceletH;
        g.roundRect(3, top + 2, 144, kBraceletH - 5, 12, pal::cream, pal::rose, 3);
        cairo_new_sub_path(g.cr());
        cairo_arc(g.cr(), 75, top - 12, 52, 0.5, 2.64);
        g.strokePath(4, pal::gold);
        for (int k = 0; k < 3; ++k) {
            double x = 75 + (k - 1) * 34, y = top + 36 + (k == 1 ? 6 : 0);
            g.save();
            g.translate(x, y);
            g.scale(0.55, 0.55);
            charm(g, 0, 0, k);
            g.restore();
        }
        g.caption("charm card", top + 58, 11);
    });
}

// Mirror girl: 600 x 786 with her eyes at (234, 247) of the picture, so the eyelids,
// earrings and belt fall where the scene puts them.
constexpr double kGirlFeet = 770, kGirlH = 636.3, kGirlCx = 234, kGirlLegsUp = 126;

void scene7(Pack& pack) {
    pack.png("Scene7/bg.png", 640, 960, [](Canvas& g) {
        kit::wall(g, 0, g.up(220), pal::pink, kit::Paper::Hearts);
        kit::floorBoards(g, g.up(220), pal::wood.lighter(0.15));
        // The window stands left of the back and next buttons (x 354 to 606, y 54 to 146),
        // so its curtain rod does not run behind them.
        kit::window(g, 172, 150, 134, 128, pal::lilac);
        kit::fairyLights(g, 330, 190, 630, 176, 30, 9);
        kit::wallPicture(g, 540, 300, 80, 96, pal::gold, false);
        kit::pottedPlant(g, 596, g.up(150), 120, pal::lilac.darker(0.1));
        kit::rug(g, 390, g.up(70), 230, 62, pal::rose.lighter(0.2));
        // Standing mirror around (111, 380) on feet.
        kit::shadow(g, 111, g.up(110), 110, 16, 0.25);
        g.polygon({{70, g.up(100)}, {152, g.up(100)}, {122, g.up(150)}, {100, g.up(150)}}, pal::gold.darker(0.1),
                  pal::amber.darker(0.3), 3);
        g.ellipse(111, g.up(380), 112, 272, pal::gold, pal::amber.darker(0.3), 6);
        for (int i = 0; i < 10; ++i) {
            double a = i * 36 * 3.14159265 / 180;
            g.circle(111 + 104 * std::sin(a), g.up(380) - 264 * std::cos(a), 6, pal::white.withAlpha(0.7));
        }
        g.ellipse(111, g.up(380), 96, 256, pal::sky.lighter(0.55));
        g.ellipse(111, g.up(380), 96, 256, pal::white.withAlpha(0), pal::amber.withAlpha(0.4), 3);
        g.line(50, g.up(520), 90, g.up(590), 10, pal::white.withAlpha(0.7));
        g.line(62, g.up(470), 80, g.up(500), 6, pal::white.withAlpha(0.6));
        g.heart(111, g.up(660), 40, pal::rose, pal::amber.darker(0.3), 3);
        kit::vignette(g, 0.14);
        g.caption("mirror room", 945, 12);
    });
    // Her skirt ends above the item cards along the bottom (their tops 117 points up), so her
    // shoes stand clear of them.
    pack.png("Scene7/girl.png", 600, 786, [](Canvas& g) {
        kit::Girl girl(kGirlCx, kGirlFeet, kGirlH, pal::white, true);
        girl.legsUp = kGirlLegsUp;
        kit::girl(g, girl);
        g.caption("girl", 778, 12);
    });
    pack.png("Scene7/mirror girl.png", 200, 480, [](Canvas& g) {
        kit::Girl girl(100, 470, 450, pal::white, true);
        girl.legsUp = kGirlLegsUp * 450 / kGirlH;
        kit::girl(g, girl);
        g.ellipse(100, 240, 100, 240, pal::sky.withAlpha(0.25));
        g.caption("reflection", 20, 12);
    });
    // A little white dressing stool at the picture's left end, in front of the mirror's foot:
    // not across the girl (the picture spans 110 to 530 across the screen, she stands at 378)
    // and clear of the item cards (303 to 554 across).
    pack.png("Scene7/table.png", 420, 150, [](Canvas& g) {
        double x0 = 14, x1 = 104;
        kit::shadow(g, (x0 + x1) / 2, 144, 54, 6, 0.25);
        for (double x : {x0 + 10, x1 - 10}) {
            double dir = x < (x0 + x1) / 2 ? -1 : 1;
            cairo_move_to(g.cr(), x, 112);
            cairo_curve_to(g.cr(), x + dir * 2, 126, x + dir * 2, 134, x + dir * 8, 146);
            g.strokePath(12, kit::outline(0.8));
            cairo_move_to(g.cr(), x, 112);
            cairo_curve_to(g.cr(), x + dir * 2, 126, x + dir * 2, 134, x + dir * 8, 146);
            g.strokePath(8, pal::cream);
        }
        g.roundRect(x0 + 4, 102, x1 - x0 - 8, 16, 6, pal::cream.darker(0.04), kit::outline(0.8), 2.5);
        g.roundRect(x0 - 2, 84, x1 - x0 + 4, 24, 12, pal::pink.lighter(0.35), kit::outline(0.8), 3);
        g.roundRect(x0 + 8, 88, x1 - x0 - 16, 6, 3, pal::white.withAlpha(0.5));
        for (int k = 0; k < 4; ++k)
            g.circle(x0 + 12 + k * 22, 108, 3.5, pal::pink.lighter(0.2), pal::rose.withAlpha(0.6), 1.2);
        // A jewelry box with its lid up on the stool.
        g.roundRect(x0 + 20, 66, 52, 20, 5, pal::rose, kit::outline(0.7), 2);
        g.polygon({{x0 + 20, 66}, {x0 + 72, 66}, {x0 + 66, 50}, {x0 + 26, 50}}, pal::rose.lighter(0.2),
                  kit::outline(0.7), 2);
        g.gem(x0 + 36, 66, 14, pal::sky);
        g.gem(x0 + 56, 66, 14, pal::gold);
        g.sparkle(x0 + 78, 50, 7, pal::white);
        g.caption("table", 126, 12);
    });
    // Worn belt, centred at (265, 442) of the girl; earrings at (231, 286); eyelids at (234, 247).
    // The belt's picture is centred 31 px right of her middle: the belt is drawn at its x 44.
    pack.png("Scene7/item1.png", 150, 50, [](Canvas& g) {
        double cx = kGirlCx - (265 - 75);
        g.roundRect(cx - 44, 15, 88, 20, 9, pal::gold, pal::amber.darker(0.25), 3);
        for (double x : {cx - 28, cx + 28}) g.circle(x, 25, 4, pal::white.withAlpha(0.8));
        g.gem(cx, 24, 30, pal::rose);
    });
    // Drops hang from her ear lobes, 80 px either side of her middle.
    pack.png("Scene7/item2.png", 200, 70, [](Canvas& g) {
        double hr = kGirlH * 0.13;
        for (double side : {-1.0, 1.0}) {
            double x = kGirlCx + side * hr * 0.97 - (231 - 100);
            g.ring(x, 16, 5, 3, pal::gold);
            g.line(x, 21, x, 32, 3, pal::gold);
            g.gem(x, 46, 26, pal::teal);
        }
    });
    pack.png("Scene7/item3.png", 100, 30, [](Canvas& g) {
        double r = kGirlH * 0.13 * 0.12 + 3;
        double dx = kGirlH * 0.13 * 0.38;
        for (double x : {50 - dx, 50 + dx}) kit::eyelid(g, x, 15, r);
    });
    pack.png("Scene7/btn_1.png", 110, 90, [](Canvas& g) {
        g.roundRect(4, 4, 102, 82, 18, pal::cream, pal::rose, 3);
        g.roundRect(12, 32, 86, 18, 8, pal::gold, pal::amber.darker(0.2), 2);
        g.gem(55, 40, 26, pal::rose);
        g.caption("belt", 76, 12);
    });
    pack.png("Scene7/btn_2.png", 110, 90, [](Canvas& g) {
        g.roundRect(4, 4, 102, 82, 18, pal::cream, pal::teal, 3);
        for (double x : {35.0, 75.0}) {
            g.line(x, 16, x, 30, 3, pal::gold);
            g.gem(x, 44, 26, pal::teal);
        }
        g.caption("earrings", 76, 12);
    });
}

}  // namespace

void makeMachines(Pack& pack) {
    scene4(pack);
    scene5(pack);
    scene6(pack);
    scene7(pack);
}

}  // namespace assetgen
