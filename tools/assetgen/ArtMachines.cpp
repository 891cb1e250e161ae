// The four making scenes: the two-button machine, the pouring bench, the coin-slot
// machine and the mirror try-on.
#include "tools/assetgen/Pack.h"

#include <string>

namespace assetgen {

namespace {

const Rgb kLiquids[5] = {pal::pink, pal::sky, pal::mint, pal::gold, pal::lilac};

void room(Canvas& g, Rgb wall, Rgb floor, double floorTop) {
    g.verticalGradient(0, 0, g.w(), floorTop, wall.lighter(0.4), wall);
    g.verticalGradient(0, floorTop, g.w(), g.h() - floorTop, floor.lighter(0.2), floor);
}

void ring(Canvas& g, double cx, double cy, double r, Rgb stone) {
    g.ring(cx, cy, r, r * 0.22, pal::gold);
    g.ring(cx, cy, r, r * 0.06, pal::amber.darker(0.2));
    g.gem(cx, cy - r * 1.05, r * 0.9, stone);
}

void scene4(Pack& pack) {
    pack.png("Scene4/bg.png", 640, 960, [](Canvas& g) {
        room(g, pal::mint, pal::wood, g.up(120));
        // Machine body with two button sockets, a window and an output tray.
        g.roundRect(200, g.up(800), 320, 560, 40, pal::silver, pal::ink.withAlpha(0.6), 6);
        g.roundRect(220, g.up(780), 280, 150, 20, pal::silver.darker(0.15));
        g.circle(297, g.up(710), 52, pal::ink.withAlpha(0.25));
        g.circle(410, g.up(698), 52, pal::ink.withAlpha(0.25));
        g.roundRect(223, g.up(470), 220, 260, 30, pal::sky.lighter(0.5), pal::blue, 5);
        g.roundRect(213, g.up(210), 240, 30, 10, pal::brown);
        for (int i = 0; i < 4; ++i) g.circle(480, g.up(560) + i * 40, 10, i % 2 ? pal::gold : pal::rose);
        g.rect(150, g.up(520), 50, 16, pal::silver.darker(0.3));
        g.caption("ring machine", 945, 12);
    });
    const Rgb btnColours[2] = {pal::rose, pal::teal};
    for (int i = 0; i < 2; ++i) {
        pack.png("Scene4/btn_" + std::to_string(i) + ".png", 90, 90, [&](Canvas& g) {
            g.button(45, 40, 36, btnColours[i]);
            g.text(std::to_string(i + 1), 45, 40, 34, pal::white);
            g.caption("button " + std::to_string(i + 1), 80, 12);
        });
    }
    pack.png("Scene4/item1.png", 220, 220, [](Canvas& g) {
        ring(g, 110, 130, 60, pal::rose);
        g.caption("ring", 205, 14);
    });
    pack.png("Scene4/item2.png", 220, 220, [](Canvas& g) {
        g.ellipse(110, 110, 90, 55, pal::white.withAlpha(0), pal::gold, 14);
        for (int i = 0; i < 5; ++i) g.gem(40 + i * 35, 150 - (i == 2 ? 0 : (i % 2 ? 8 : 22)), 26, pal::teal);
        g.caption("bracelet", 205, 14);
    });
    pack.png("Scene4/item4.png", 200, 280, [](Canvas& g) {
        g.girl(100, 276, 260, pal::pink);
        g.star(30, 30, 20, 8, 5, pal::gold);
        g.star(170, 50, 16, 7, 5, pal::gold);
        g.caption("all done!", 170, 14);
    });
}

void scene5(Pack& pack) {
    pack.png("Scene5/bg.png", 640, 960, [](Canvas& g) {
        room(g, pal::sky, pal::peach, g.up(330));
        g.rect(0, g.up(340), 640, 20, pal::wood);
        for (int i = 0; i < 3; ++i) g.roundRect(420 + i * 60, g.up(520), 40, 120, 10, kLiquids[i].withAlpha(0.6));
        g.rect(400, g.up(400), 220, 12, pal::wood);
        g.caption("pouring bench", 945, 12);
    });
    // Tube rack: front of the stand, glass tube, its scale, back of the stand.
    pack.png("Scene5/making liqud/exItem1.png", 300, 130, [](Canvas& g) {
        g.roundRect(6, 40, 288, 84, 20, pal::wood, pal::brown, 4);
        g.roundRect(110, 20, 80, 30, 8, pal::wood, pal::brown, 3);
        g.caption("tube stand", 100, 14);
    });
    pack.png("Scene5/making liqud/exItem2.png", 150, 520, [](Canvas& g) {
        g.roundRect(15, 6, 120, 508, 55, pal::white.withAlpha(0.35), pal::blue.withAlpha(0.8), 6);
        g.ellipse(75, 14, 60, 10, pal::white.withAlpha(0.2), pal::blue.withAlpha(0.8), 4);
        g.rect(35, 60, 10, 380, pal::white.withAlpha(0.6));
        g.caption("tube", 40, 14);
    });
    pack.png("Scene5/making liqud/exItem3.png", 150, 520, [](Canvas& g) {
        // Measuring scale and a little liquid left at the bottom of the tube.
        g.roundRect(27, 440, 96, 64, 40, pal::lilac.withAlpha(0.6));
        for (int i = 0; i < 8; ++i) g.line(95, 100 + i * 45, 118, 100 + i * 45, 3, pal::ink.withAlpha(0.5));
        for (int i = 0; i < 4; ++i) g.line(105, 122 + i * 90, 118, 122 + i * 90, 2, pal::ink.withAlpha(0.35));
    });
    pack.png("Scene5/making liqud/exItem4.png", 320, 150, [](Canvas& g) {
        g.ellipse(160, 110, 150, 32, pal::ink.withAlpha(0.18));
        g.roundRect(20, 30, 280, 70, 20, pal::brown);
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

void scene6(Pack& pack) {
    pack.png("Scene6/bg.png", 640, 960, [](Canvas& g) {
        room(g, pal::lilac, pal::wood, g.up(200));
        // Machine: slot panel on the left at (167, 511), switch on top at (362, 620),
        // output chute below the housing.
        g.roundRect(110, g.up(700), 420, 560, 40, pal::violet.lighter(0.3), pal::violet.darker(0.3), 6);
        g.roundRect(100, g.up(580), 134, 150, 20, pal::violet.lighter(0.1), pal::ink.withAlpha(0.5), 4);
        g.roundRect(127, g.up(511) - 8, 80, 16, 8, pal::ink);
        g.caption("coin slot", g.up(460), 12, 167);
        g.roundRect(322, g.up(650), 80, 60, 16, pal::silver.darker(0.2), pal::ink.withAlpha(0.5), 3);
        g.circle(362, g.up(620), 24, pal::rose, pal::white, 4);
        g.roundRect(274, g.up(300), 180, 140, 16, pal::ink.withAlpha(0.25));
        g.caption("charm machine", 945, 12);
    });
    struct Charm {
        const char* label;
        Rgb colour;
    };
    const Charm charms[3] = {{"heart", pal::rose}, {"star", pal::gold}, {"moon", pal::lilac}};
    for (int i = 0; i < 3; ++i) {
        pack.png("Scene6/item" + std::to_string(i + 1) + ".png", 90, 90, [&](Canvas& g) {
            g.circle(45, 40, 36, pal::gold.lighter(0.3), pal::amber.darker(0.2), 4);
            if (i == 0) g.heart(45, 40, 42, charms[i].colour);
            if (i == 1) g.star(45, 40, 24, 10, 5, pal::amber);
            if (i == 2) {
                g.circle(45, 40, 20, charms[i].colour);
                g.circle(55, 34, 17, pal::gold.lighter(0.3));
            }
            g.caption(charms[i].label, 80, 12);
        });
    }
    pack.png("Scene6/item4.png", 300, 200, [](Canvas& g) {
        g.roundRect(6, 6, 288, 188, 26, pal::violet, pal::violet.darker(0.4), 5);
        for (int i = 0; i < 3; ++i) g.circle(70 + i * 80, 70, 20, i == 1 ? pal::gold : pal::mint, pal::white, 3);
        g.roundRect(60, 130, 180, 26, 12, pal::ink.withAlpha(0.5));
        g.caption("machine", 180, 13);
    });
    pack.png("Scene6/item5.png", 150, 160, [](Canvas& g) {
        g.roundRect(6, 6, 138, 148, 14, pal::white, pal::gold, 6);
        g.heart(75, 70, 70, pal::rose);
        g.caption("charm card", 136, 12);
    });
}

// Mirror girl: 600 x 786 with her eyes at (234, 247) of the picture, so the eyelids,
// earrings and belt fall where the scene puts them.
constexpr double kGirlFeet = 770, kGirlH = 636.3, kGirlCx = 234;

void scene7(Pack& pack) {
    pack.png("Scene7/bg.png", 640, 960, [](Canvas& g) {
        room(g, pal::pink, pal::wood.lighter(0.2), g.up(220));
        // Standing mirror around (111, 380).
        g.rect(100, g.up(120), 22, 110, pal::wood);
        g.ellipse(111, g.up(380), 112, 272, pal::gold, pal::amber.darker(0.3), 6);
        g.ellipse(111, g.up(380), 96, 256, pal::sky.lighter(0.6));
        g.line(60, g.up(560), 90, g.up(600), 8, pal::white.withAlpha(0.7));
        g.roundRect(330, 80, 240, 160, 16, pal::sky.lighter(0.4), pal::white, 8);
        g.caption("mirror room", 945, 12);
    });
    pack.png("Scene7/girl.png", 600, 786, [](Canvas& g) {
        g.girl(kGirlCx, kGirlFeet, kGirlH, pal::white, true);
        g.caption("girl", 778, 12);
    });
    pack.png("Scene7/mirror girl.png", 200, 480, [](Canvas& g) {
        g.girl(100, 470, 450, pal::white, true);
        g.ellipse(100, 240, 100, 240, pal::sky.withAlpha(0.25));
        g.caption("reflection", 20, 12);
    });
    pack.png("Scene7/table.png", 420, 150, [](Canvas& g) {
        g.roundRect(6, 10, 408, 40, 12, pal::wood, pal::brown, 4);
        g.rect(30, 50, 24, 96, pal::brown);
        g.rect(366, 50, 24, 96, pal::brown);
        g.rect(40, 50, 340, 50, pal::wood.darker(0.1));
        g.caption("table", 126, 12);
    });
    // Worn belt, centred at (265, 442) of the girl; earrings at (231, 286); eyelids at (234, 247).
    pack.png("Scene7/item1.png", 150, 50, [](Canvas& g) {
        g.roundRect(4, 14, 142, 22, 10, pal::gold, pal::amber.darker(0.2), 3);
        g.gem(75, 25, 34, pal::rose);
    });
    pack.png("Scene7/item2.png", 200, 70, [](Canvas& g) {
        for (double x : {15.0, 185.0}) {
            g.line(x, 4, x, 26, 3, pal::gold);
            g.gem(x, 42, 26, pal::teal);
        }
    });
    pack.png("Scene7/item3.png", 100, 30, [](Canvas& g) {
        double r = kGirlH * 0.13 * 0.12 + 3;
        double dx = kGirlH * 0.13 * 0.38;
        for (double x : {50 - dx, 50 + dx}) {
            g.circle(x, 15, r, pal::skin);
            g.line(x - r, 17, x + r, 17, 3, pal::ink);
        }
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
