// Dress-up: the bride in parts, twelve items of each category with their thumbnails, the
// thumbnail panel, its paging arrows and the category buttons.
//
// Layout in scene points: the bride's head is centred at (356, 807) with radius 100, her
// neck at y 712, shoulders at x 271 and 441; worn dresses (480 x 640 at (324, 378)) start
// just under the neck.
#include "tools/assetgen/ArtKit.h"
#include "tools/assetgen/Pack.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

namespace {

constexpr double kHeadR = 100;
const Rgb kColours[12] = {pal::white, pal::pink,   pal::lilac, pal::sky,  pal::mint,  pal::gold,
                          pal::coral, pal::violet, pal::teal,  pal::rose, pal::peach, pal::blue};

using Draw = std::function<void(Canvas&)>;

// A chain of cubic curves: each segment's two control points and its end.
struct Curve {
    Pt c1, c2, end;
};

void dress(Canvas& g, int i) {
    // In the dress picture the bride's middle is x 272; neckline at y 6, waist 190, hem 600.
    // Four cuts (ball gown, A-line, tiered, mermaid) in twelve colours.
    const Rgb c = kColours[i];
    const Rgb line = c.darker(0.35);
    const double cx = 272, waist = 190, hem = 600;
    const int cut = i % 4;
    const double hw = std::array<double, 4>{190, 170, 200, 185}[cut];
    // The right-hand side from the bodice's top corner down to the hem.
    const Pt topCorner{cx + 80, 16};
    std::vector<Curve> side = {{{cx + 76, 80}, {cx + 62, 150}, {cx + 58, waist}}};
    switch (cut) {
    case 1: side.push_back({{cx + 80, waist + 100}, {cx + hw - 20, hem - 150}, {cx + hw, hem}}); break;
    case 3:
        side.push_back({{cx + 85, waist + 150}, {cx + 50, hem - 160}, {cx + 70, hem - 120}});
        side.push_back({{cx + 110, hem - 60}, {cx + hw - 10, hem - 20}, {cx + hw, hem}});
        break;
    default: side.push_back({{cx + 130, waist + 50}, {cx + hw, hem - 220}, {cx + hw, hem}});
    }
    auto mirror = [&](Pt p) { return Pt{2 * cx - p.x, p.y}; };
    cairo_t* cr = g.cr();
    auto outlinePath = [&] {
        Pt left = mirror(topCorner);
        cairo_move_to(cr, left.x, left.y);
        cairo_curve_to(cr, cx - 60, 0, cx - 20, 2, cx, 18);
        cairo_curve_to(cr, cx + 20, 2, cx + 60, 0, topCorner.x, topCorner.y);
        for (const Curve& k : side) cairo_curve_to(cr, k.c1.x, k.c1.y, k.c2.x, k.c2.y, k.end.x, k.end.y);
        if (cut == 1 || cut == 3) {
            const int scallops = 8;
            for (int k = 0; k < scallops; ++k) {
                double x0 = cx + hw - 2 * hw * k / scallops, x1 = x0 - 2 * hw / scallops;
                cairo_curve_to(cr, x0 - 4, hem + 24, x1 + 4, hem + 24, x1, hem);
            }
        } else {
            cairo_curve_to(cr, cx + hw * 0.5, hem + 26, cx - hw * 0.5, hem + 26, cx - hw, hem);
        }
        // Back up the left-hand side: the right one mirrored and reversed.
        for (size_t k = side.size(); k-- > 0;) {
            Pt start = k == 0 ? topCorner : side[k - 1].end;
            Pt c2 = mirror(side[k].c1), c1 = mirror(side[k].c2), end = mirror(start);
            cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
        }
        cairo_close_path(cr);
    };
    outlinePath();
    g.gradientPath({cx - hw, 0}, {cx + hw, 0}, c.lighter(0.3), c.darker(0.1));
    // Folds, tiers and a pattern, kept inside the dress.
    g.save();
    outlinePath();
    g.clip();
    g.verticalGradient(0, 0, 480, 60, pal::white.withAlpha(0.25), pal::white.withAlpha(0));
    for (int k = -3; k <= 3; ++k) {
        if (k == 0) continue;
        double x0 = cx + k * 16, x1 = cx + k * hw * 0.3;
        cairo_move_to(cr, x0, waist + 16);
        cairo_curve_to(cr, x0 + (x1 - x0) * 0.2, waist + 160, x1, hem - 160, x1, hem + 20);
        g.strokePath(3, line.withAlpha(0.35));
    }
    if (cut == 2) {
        for (double ty : {hem - 250.0, hem - 120.0}) {
            for (int k = 0; k < 12; ++k) g.circle(cx - 220 + k * 40, ty, 22, c.lighter(0.2), line.withAlpha(0.6), 2.5);
            g.rect(0, ty, 480, 30, c.lighter(0.12));
        }
    }
    for (int k = 0; k < 16; ++k) {
        double x = cx - 170 + std::fmod(k * 83.0, 340.0), y = waist + 60 + std::fmod(k * 61.0, 360.0);
        Rgb mark = (i == 0 ? pal::lilac : pal::white).withAlpha(0.55);
        switch (cut) {
        case 0: g.circle(x, y, 7, mark); break;
        case 1: g.heart(x, y, 22, mark); break;
        case 2: g.star(x, y, 12, 5, 5, mark); break;
        default: g.sparkle(x, y, 13, mark.withAlpha(0.8));
        }
    }
    g.restore();
    outlinePath();
    g.strokePath(4, line);
    if (cut == 0) {
        for (int k = 0; k <= 12; ++k) {
            double t = k / 12.0;
            double x = cx - hw + 2 * hw * t, y = hem + 26 * 4 * t * (1 - t) * 0.75;
            g.circle(x, y, 15, c.lighter(0.45), line, 2.5);
        }
    }
    // The sash with a bow in front.
    g.roundRect(cx - 60, waist - 14, 120, 28, 12, c.darker(0.18), line, 3);
    g.polygon({{cx, waist}, {cx - 34, waist - 22}, {cx - 34, waist + 22}}, c.darker(0.1), line, 3);
    g.polygon({{cx, waist}, {cx + 34, waist - 22}, {cx + 34, waist + 22}}, c.darker(0.1), line, 3);
    g.polygon({{cx - 6, waist + 8}, {cx - 22, waist + 60}, {cx - 8, waist + 54}}, c.darker(0.15), line, 2.5);
    g.polygon({{cx + 6, waist + 8}, {cx + 20, waist + 62}, {cx + 8, waist + 55}}, c.darker(0.15), line, 2.5);
    g.circle(cx, waist, 10, c.lighter(0.3), line, 3);
    g.caption("dress " + std::to_string(i + 1), 560, 18);
}

// One earring: hook at (x, top), drop below it, drawn at the given scale.
void earring(Canvas& g, int i, double x, double top, double s) {
    Rgb c = kColours[(i + 3) % 12];
    double hook = (22 + (i % 3) * 8) * s;
    g.line(x, top, x, top + hook, 3 * s, pal::gold);
    double y = top + (40 + (i % 3) * 6) * s;
    switch (i % 4) {
    case 0: g.gem(x, y, 28 * s, c); break;
    case 1: g.ring(x, y, 12 * s, 4 * s, pal::gold); break;
    case 2: g.circle(x, y, 11 * s, pal::white, pal::silver, 2 * s); break;
    default: g.heart(x, y, 26 * s, c, pal::gold, 2 * s);
    }
}

void earrings(Canvas& g, int i) {
    // 240 x 80; the two drops hang at x 16 and 224 from the ears.
    earring(g, i, 16, 4, 1);
    earring(g, i, 224, 4, 1);
}

// The pair shown close together, for thumbnails and the category button.
void earringPair(Canvas& g, int i, double cx, double top, double s) {
    earring(g, i, cx - 22 * s, top, s);
    earring(g, i, cx + 22 * s, top, s);
}

void hairPin(Canvas& g, int i) {
    // 90 x 70 clip for the top left of the hair.
    Rgb c = kColours[(i + 6) % 12];
    switch (i % 4) {
    case 0:  // flower
        for (int k = 0; k < 5; ++k) {
            double a = k * 72 * 3.14159 / 180;
            g.circle(45 + 16 * std::cos(a), 35 + 16 * std::sin(a), 13, c, c.darker(0.3), 2);
        }
        g.circle(45, 35, 10, pal::gold);
        break;
    case 1:  // bow
        g.polygon({{45, 35}, {8, 12}, {8, 58}}, c, c.darker(0.3), 3);
        g.polygon({{45, 35}, {82, 12}, {82, 58}}, c, c.darker(0.3), 3);
        g.circle(45, 35, 9, c.darker(0.2));
        break;
    case 2:  // star
        g.star(45, 36, 30, 13, 5, pal::gold, c.darker(0.3), 3);
        break;
    default:  // crown
        g.polygon({{10, 60}, {10, 20}, {28, 40}, {45, 10}, {62, 40}, {80, 20}, {80, 60}}, pal::gold,
                  pal::amber.darker(0.3), 3);
        g.gem(45, 46, 20, c);
    }
}

void necklace(Canvas& g, int i) {
    // 160 x 100: chain from the neck sides down to the pendant.
    Rgb c = kColours[(i + 9) % 12];
    cairo_t* cr = g.cr();
    cairo_move_to(cr, 14, 6);
    cairo_curve_to(cr, 20, 60, 140, 60, 146, 6);
    cairo_set_source_rgba(cr, pal::gold.r, pal::gold.g, pal::gold.b, 1);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    for (int k = 0; k < (i % 3 + 1) * 3; ++k) {
        double t = (k + 1.0) / ((i % 3 + 1) * 3 + 1);
        double x = 14 + t * 132;
        double y = 6 + 4 * 40 * t * (1 - t) * 1.05;
        g.circle(x, y, 4, pal::white);
    }
    switch (i % 4) {
    case 0: g.heart(80, 72, 36, c, pal::gold, 3); break;
    case 1: g.gem(80, 70, 36, c); break;
    case 2: g.star(80, 70, 20, 9, 5, c, pal::gold, 2); break;
    default: g.circle(80, 70, 16, c, pal::gold, 4);
    }
}

void thumbnail(Canvas& g, int w, int h, const Draw& item, const std::string& label, Rgb c) {
    // A 140 x 140 card with the item fitted into it.
    g.roundRect(4, 4, 132, 132, 20, pal::cream, c, 4);
    double s = std::min(110.0 / w, 92.0 / h);
    g.save();
    g.translate(70 - w * s / 2, 58 - h * s / 2);
    g.scale(s, s);
    item(g);
    g.restore();
    g.caption(label, 120, 14);
}

void body(Canvas& g) {
    // 440 x 940 at (312, 452): the picture's top edge is scene y 922, its left x 92.
    double cx = 264, headCy = 115;
    kit::Look look;
    kit::hairBack(g, cx, headCy, kHeadR, look);
    kit::shadow(g, cx, 915, 150, 18, 0.25);
    for (double side : {-1.0, 1.0}) {
        double lx = cx + side * 29;
        g.roundRect(lx - 13, 760, 26, 150, 10, look.skin, kit::outline(), 2.5);
        g.ellipse(lx + side * 6, 912, 30, 13, pal::rose, kit::outline(), 2.5);
        g.line(lx - 12, 897, lx + 12, 897, 4, pal::rose.darker(0.2));
    }
    // A plain slip under the dresses.
    g.polygon({{cx - 86, 232}, {cx + 86, 232}, {cx + 150, 800}, {cx - 150, 800}}, pal::cream, kit::outline(0.4), 2);
    g.roundRect(cx - 90, 222, 180, 40, 20, look.skin, kit::outline(0.5), 2);
    g.roundRect(cx - 22, 180, 44, 60, 14, look.skin.darker(0.05));
    kit::head(g, cx, headCy, kHeadR, look);
    g.caption("bride", 820, 16);
}

void arm(Canvas& g, Pt shoulder, Pt elbow, Pt hand) {
    kit::arm(g, shoulder, elbow, hand, 25, pal::skin, pal::skin, 0);
}

void category(Pack& pack, const std::string& name, int k, bool selected) {
    const char* labels[4] = {"dress", "earrings", "hair pin", "necklace"};
    const Rgb colours[4] = {pal::rose, pal::teal, pal::violet, pal::amber};
    pack.png(name, 120, 120, [&](Canvas& g) {
        Rgb c = selected ? colours[k].lighter(0.3) : colours[k];
        g.button(60, 54, 50, c);
        if (selected) g.ring(60, 54, 54, 6, pal::gold);
        g.save();
        switch (k) {
        case 0:
            g.translate(60 - 272 * 0.12, 50 - 640 * 0.12 / 2);
            g.scale(0.12, 0.12);
            dress(g, 0);
            break;
        case 1:
            earringPair(g, 1, 60, 24, 1.1);
            break;
        case 2:
            g.translate(60 - 45 * 0.8, 54 - 35 * 0.8);
            g.scale(0.8, 0.8);
            hairPin(g, 0);
            break;
        default:
            g.translate(60 - 80 * 0.5, 36);
            g.scale(0.5, 0.5);
            necklace(g, 0);
        }
        g.restore();
        g.caption(labels[k], 106, 14);
    });
}

}  // namespace

void makeDressUp(Pack& pack) {
    pack.png("dressup/bg.png", 640, 960, [](Canvas& g) {
        // A little stage: a glowing arch behind the bride, curtains, lights and a round rug.
        kit::wall(g, 0, 800, pal::lilac.lighter(0.25), kit::Paper::Diamonds);
        kit::floorBoards(g, 800, pal::wood.lighter(0.25));
        g.save();
        cairo_t* cr = g.cr();
        cairo_move_to(cr, 176, 800);
        cairo_line_to(cr, 176, 300);
        cairo_arc(cr, 356, 300, 180, 3.14159265, 2 * 3.14159265);
        cairo_line_to(cr, 536, 800);
        cairo_close_path(cr);
        g.gradientPath({0, 120}, {0, 800}, pal::pink.lighter(0.55), pal::rose.lighter(0.45), pal::gold, 8);
        g.restore();
        g.radialGlow(356, 420, 300, pal::white.withAlpha(0.6), pal::white.withAlpha(0));
        for (int i = 0; i < 14; ++i) {
            double a = (190 + i * 12) * 3.14159265 / 180;
            g.sparkle(356 + 150 * std::cos(a), 300 + 150 * std::sin(a), 7 + (i % 3) * 2, pal::white.withAlpha(0.9));
        }
        kit::drape(g, -1, 40, 820, 120, 470, pal::rose.lighter(0.1));
        kit::drape(g, 1, 40, 820, 120, 470, pal::rose.lighter(0.1));
        kit::valance(g, 70, pal::rose);
        // The lights run straight along the valance, above the back button (94 px down).
        kit::fairyLights(g, 0, 70, 640, 70, 0, 16);
        kit::rug(g, 356, 900, 260, 48, pal::rose.lighter(0.3));
        kit::vignette(g, 0.12);
        g.caption("dressing room", 945, 12);
    });
    pack.png("dressup/Items/1.png", 440, 940, [](Canvas& g) { body(g); });
    pack.png("dressup/Items/2.png", 110, 34, [](Canvas& g) {
        // Closed lids for the eyes at +-38 around (356, 795).
        double r = kHeadR * 0.12 + 3;
        for (double x : {17.0, 93.0}) kit::eyelid(g, x, 17, r);
    });
    // Left arm (160 x 300, left x 230, top y 674) holding the bouquet.
    pack.png("dressup/Items/3.png", 160, 300, [](Canvas& g) {
        arm(g, {41, 12}, {22, 140}, {104, 212});
        kit::bouquet(g, 118, 226, 80);
    });
    // Right arm (160 x 360, left x 353, top y 677).
    pack.png("dressup/Items/4.png", 160, 360, [](Canvas& g) { arm(g, {88, 12}, {128, 150}, {34, 222}); });

    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i + 1);
        Rgb c = kColours[(i + 4) % 12].darker(0.2);
        pack.png("dressup/dresses/" + n + ".png", 480, 640, [&](Canvas& g) { dress(g, i); });
        pack.png("dressup/dresses/t" + n + ".png", 140, 140, [&](Canvas& g) {
            thumbnail(g, 480, 640, [&](Canvas& gg) { dress(gg, i); }, "dress " + n, c);
        });
        pack.png("dressup/earrings/" + n + ".png", 240, 80, [&](Canvas& g) { earrings(g, i); });
        pack.png("dressup/earrings/t" + n + ".png", 140, 140, [&](Canvas& g) {
            thumbnail(g, 100, 100, [&](Canvas& gg) { earringPair(gg, i, 50, 8, 1.5); }, "earrings " + n, c);
        });
        pack.png("dressup/headpins/" + n + ".png", 90, 70, [&](Canvas& g) { hairPin(g, i); });
        pack.png("dressup/headpins/t" + n + ".png", 140, 140, [&](Canvas& g) {
            thumbnail(g, 90, 70, [&](Canvas& gg) { hairPin(gg, i); }, "hair pin " + n, c);
        });
        pack.png("dressup/nickles/" + n + ".png", 160, 100, [&](Canvas& g) { necklace(g, i); });
        pack.png("dressup/nickles/t" + n + ".png", 140, 140, [&](Canvas& g) {
            thumbnail(g, 160, 100, [&](Canvas& gg) { necklace(gg, i); }, "necklace " + n, c);
        });
    }
    // Thumbnail panel 200 x 620; page arrows at its top and bottom edges.
    pack.png("dressup/grid.png", 200, 620, [](Canvas& g) {
        g.roundRect(4, 20, 192, 580, 30, pal::cream.withAlpha(0.95), pal::rose, 5);
        for (int k = 0; k < 3; ++k) g.roundRect(5, 61 + k * 175, 150, 150, 18, pal::pink.lighter(0.6));
    });
    pack.png("dressup/back.png", 70, 60, [](Canvas& g) {
        g.button(35, 28, 24, pal::teal);
        g.polygon({{35, 14}, {50, 34}, {20, 34}}, pal::white);
        g.caption("page +", 52, 10);
    });
    pack.png("dressup/next.png", 70, 60, [](Canvas& g) {
        g.button(35, 28, 24, pal::coral);
        g.polygon({{35, 40}, {50, 20}, {20, 20}}, pal::white);
        g.caption("page -", 52, 10);
    });
    for (int k = 0; k < 4; ++k) {
        category(pack, "dressup/Button/btn_" + std::to_string(k) + ".png", k, false);
        category(pack, "Dress/Button/btn_" + std::to_string(k) + ".png", k, true);
    }
}

}  // namespace assetgen
