// The jewelry shop: the design book with its pages, the two props, the customer and her
// request. Sizes follow the scene's fixed places: the open book at (322, 452) has its spine
// at x = 305 of its own picture, and the design on page 2 lies under the second hint spot.
#include "tools/assetgen/ArtKit.h"
#include "tools/assetgen/Pack.h"

#include <string>

namespace assetgen {

namespace {

constexpr int kBookW = 610, kBookH = 452;
constexpr int kPageW = 280, kPageH = 400;

void necklaceSketch(Canvas& g, double cx, double cy, double s, Rgb gemColour) {
    cairo_new_sub_path(g.cr());
    cairo_arc(g.cr(), cx, cy - s * 0.35, s * 0.55, 0.35, 2.79);
    cairo_set_source_rgba(g.cr(), pal::gold.r, pal::gold.g, pal::gold.b, 1);
    cairo_set_line_width(g.cr(), std::max(2.0, s * 0.06));
    cairo_stroke(g.cr());
    g.heart(cx, cy + s * 0.28, s * 0.42, gemColour, pal::gold.darker(0.2), std::max(1.5, s * 0.04));
}

// The counter across the bottom of the shop, in scene pixels (y down): its top surface runs
// from the back edge at y 660 to the front edge at 728 (scene 300 to 232 up), where the props
// stand; the front below holds drawers.
constexpr double kCounterBack = 660, kCounterFront = 728;

void counterTop(Canvas& g) {
    g.verticalGradient(0, kCounterBack, 640, kCounterFront - kCounterBack, pal::wood.lighter(0.1),
                       pal::wood.lighter(0.3));
    g.line(0, kCounterBack, 640, kCounterBack, 3, pal::brown.darker(0.2));
    for (int i = 0; i < 5; ++i) {
        double y = kCounterBack + 12 + i * 12;
        g.line(0, y, 640, y, 1.5, pal::brown.withAlpha(0.15 + 0.03 * i));
    }
}

void counterFront(Canvas& g) {
    g.verticalGradient(0, kCounterFront, 640, 960 - kCounterFront, pal::wood, pal::wood.darker(0.3));
    g.roundRect(-10, kCounterFront - 6, 660, 18, 9, pal::wood.lighter(0.15), pal::brown.darker(0.2), 3);
    g.verticalGradient(0, kCounterFront + 12, 640, 20, pal::ink.withAlpha(0.2), pal::ink.withAlpha(0));
    // Two glass cases of rings and necklaces, drawers under them, a plinth at the floor.
    kit::displayCase(g, 28, 766, 272, 112, pal::violet);
    kit::displayCase(g, 340, 766, 272, 112, pal::rose.darker(0.1));
    for (int i = 0; i < 4; ++i) {
        double x = 28 + i * 150 + (i > 1 ? 12 : 0);
        g.roundRect(x, 898, 134, 40, 8, pal::wood.lighter(0.1), pal::brown.darker(0.2), 2.5);
        g.roundRect(x + 52, 914, 30, 8, 4, pal::gold, pal::amber.darker(0.3), 1.5);
    }
    g.rect(0, 946, 640, 14, pal::brown.darker(0.1));
}

// The shopkeeper behind the counter; her blinking eyelids (eye.png) go at (442, 574) up.
const double kKeeperX = 442, kKeeperR = 48, kKeeperEyeDx = 17;
kit::Look keeperLook() {
    kit::Look look;
    look.skin = pal::skinDeep;
    look.hair = pal::hairDark;
    look.style = kit::Hair::Bun;
    look.eyeDx = kKeeperEyeDx / kKeeperR;
    look.eyeR = 0.15;
    return look;
}

void shopKeeper(Canvas& g) {
    double headCy = g.up(574) - kKeeperR * 0.12;
    kit::Bust keeper(kKeeperX, headCy, kKeeperR, kCounterBack, pal::violet);
    keeper.apron = pal::cream;
    keeper.trim = pal::lilac.lighter(0.5);
    keeper.look = keeperLook();
    kit::bust(g, keeper);
}

// The customer: a girl with pigtails leaning on the counter, in the 200 x 280 picture at
// (328, 410); the counter's top surface is drawn again over her lower part, so she stands
// behind it like the shopkeeper.
void customer(Canvas& g, bool talking) {
    const double left = 328 - 100, top = 960 - (410 + 140);
    kit::Bust girl(100, 78, 40, kCounterBack - top, pal::teal.lighter(0.2));
    girl.trim = pal::white;
    girl.look.hair = pal::blonde;
    girl.look.style = kit::Hair::Pigtails;
    girl.look.talking = talking;
    kit::bust(g, girl);
    g.save();
    g.translate(-left, -top);
    counterTop(g);
    g.restore();
}

}  // namespace

void makeShop(Pack& pack) {
    pack.png("JewaryShop/bg.png", 640, 960, [](Canvas& g) {
        kit::wall(g, 0, kCounterBack, pal::peach, kit::Paper::Stripes);
        // Crown moulding along the ceiling.
        g.rect(0, 0, 640, 26, pal::wood.lighter(0.3));
        g.rect(0, 26, 640, 6, pal::wood.darker(0.1));
        kit::pendantLamp(g, 160, 32, 40, 90, pal::gold);
        // Left of the back and next buttons (534 to 626 across).
        kit::window(g, 296, 86, 170, 150, pal::rose.lighter(0.2));
        // Shelves of jewelry on the left wall.
        using kit::Good;
        kit::shelf(g, 18, 236, 232, pal::wood,
                   {{Good::Jar, pal::rose, 62}, {Good::RingStand, pal::teal, 70}, {Good::GiftBox, pal::lilac, 52}});
        kit::shelf(g, 18, 372, 232, pal::wood,
                   {{Good::Bust, pal::rose, 96}, {Good::GemDish, pal::teal, 58}, {Good::Bust, pal::violet, 96}});
        kit::shelf(g, 18, 500, 232, pal::wood,
                   {{Good::GiftBox, pal::coral, 50}, {Good::Mirror, pal::gold, 76}, {Good::Jar, pal::sky, 56}});
        // On the right: a clock and a framed ring.
        kit::wallClock(g, 584, 372, 36);
        kit::wallPicture(g, 540, 450, 84, 100, pal::gold, true);
        kit::lightPool(g, 442, 420, 220, 0.3);
        shopKeeper(g);
        counterTop(g);
        counterFront(g);
        kit::pottedPlant(g, 600, 712, 90, pal::teal.lighter(0.3));
        kit::vignette(g, 0.16);
        g.caption("jewelry shop", 945, 12);
    });
    pack.png("JewaryShop/eye.png", 70, 24, [](Canvas& g) {
        for (double x : {35 - kKeeperEyeDx, 35 + kKeeperEyeDx}) kit::eyelid(g, x, 12, 9, pal::skinDeep);
    });
    pack.png("JewaryShop/btn_1.png", 130, 110, [](Canvas& g) {
        // The closed design book standing on the counter.
        kit::shadow(g, 66, 90, 58, 8, 0.25);
        g.roundRect(21, 16, 98, 74, 8, pal::cream, pal::wood.darker(0.2), 2);  // page edges
        for (int k = 1; k < 4; ++k) g.line(24, 16 + k * 18, 118, 16 + k * 18, 1, pal::wood.withAlpha(0.5));
        g.roundRect(15, 10, 100, 78, 8, pal::rose, pal::rose.darker(0.4), 4);
        g.rect(15, 10, 14, 78, pal::rose.darker(0.25));
        g.roundRect(40, 22, 64, 54, 8, pal::white.withAlpha(0), pal::gold, 3);
        for (Pt c : {Pt{40, 22}, Pt{104, 22}, Pt{40, 76}, Pt{104, 76}}) g.circle(c.x, c.y, 4, pal::gold);
        g.gem(72, 48, 32, pal::teal);
        g.polygon({{92, 88}, {102, 88}, {102, 104}, {97, 99}, {92, 104}}, pal::gold, pal::amber.darker(0.3), 1.5);
        g.caption("prop 1", 98, 13);
    });
    pack.png("JewaryShop/btn_2.png", 110, 110, [](Canvas& g) {
        // Service bell in the upper part: the tray in front covers the lower 35 px.
        g.caption("prop 2", 9, 12);
        g.roundRect(51, 16, 8, 12, 3, pal::silver.darker(0.2), kit::outline(0.7), 1.5);
        g.circle(55, 16, 7, pal::silver, kit::outline(0.7), 1.5);
        cairo_new_sub_path(g.cr());
        cairo_arc(g.cr(), 55, 62, 36, 3.14159265, 2 * 3.14159265);
        cairo_close_path(g.cr());
        g.gradientPath({20, 0}, {92, 0}, pal::gold.lighter(0.35), pal::amber, kit::outline(0.8), 3);
        g.ellipse(40, 44, 9, 6, pal::white.withAlpha(0.7));
        g.roundRect(10, 60, 90, 12, 5, pal::wood.darker(0.2), kit::outline(0.7), 2);
    });
    pack.png("JewaryShop/item1.png", kBookW, kBookH, [](Canvas& g) {
        // Open book boards; the pages are separate pictures laid on top.
        g.roundRect(4, 4, kBookW - 8, kBookH - 8, 20, pal::rose, pal::rose.darker(0.45), 5);
        g.rect(kBookW / 2.0 - 8, 4, 16, kBookH - 8, pal::rose.darker(0.3));
        g.caption("design book", kBookH - 13, 14);
    });
    for (int n = 1; n <= 4; ++n) {
        pack.png("JewaryShop/book/page" + std::to_string(n) + ".png", kPageW, kPageH, [&](Canvas& g) {
            g.rect(0, 0, kPageW, kPageH, pal::cream);
            cairo_rectangle(g.cr(), 1, 1, kPageW - 2, kPageH - 2);
            g.strokePath(2, pal::wood);
            // A thin gold frame with hearts in the corners: the same either way up.
            g.roundRect(14, 14, kPageW - 28, kPageH - 28, 10, pal::white.withAlpha(0), pal::gold.withAlpha(0.6), 2);
            for (Pt c : {Pt{14, 14}, Pt{kPageW - 14.0, 14}, Pt{14, kPageH - 14.0}, Pt{kPageW - 14.0, kPageH - 14.0}})
                g.circle(c.x, c.y, 5, pal::pink);
            switch (n) {
            case 1:
                for (int i = 0; i < 8; ++i) g.line(30, 60 + i * 38, 250, 60 + i * 38, 2, pal::peach);
                g.caption("page 1", 370, 16);
                break;
            case 2:
                // The design, centred under the second hint spot (134, 231 from the bottom).
                g.text("Design", 140, 40, 28, pal::rose);
                g.roundRect(44, g.up(231) - 90, 180, 180, 16, pal::white, pal::peach, 3);
                necklaceSketch(g, 134, g.up(231) + 10, 130, pal::rose);
                g.caption("page 2", 370, 16);
                break;
            case 3:
                g.text("Our", 140, 70, 34, pal::violet);
                g.text("Designs", 140, 112, 34, pal::violet);
                for (int k = 0; k < 3; ++k) g.gem(70 + k * 70, 200, 44, k == 1 ? pal::gold : pal::lilac);
                g.caption("page 3", 370, 16);
                break;
            default:
                // Symmetric under a half turn, since the page is turned by 180 degrees.
                g.star(140, 200, 80, 34, 8, pal::lilac, pal::violet, 3, 0);
                g.circle(140, 200, 26, pal::gold);
                g.caption("page 4", 370, 16);
                g.save();
                g.translate(140, 30);
                g.rotate(180);
                g.caption("page 4", 0, 16, 0);
                g.restore();
                // Corner to lift, at the first hint spot (71, 332 from the bottom).
                g.polygon({{40, g.up(332) - 38}, {110, g.up(332) - 38}, {40, g.up(332) + 32}}, pal::peach,
                          pal::wood, 2);
                g.arrow(105, g.up(332) + 10, 34, 0, pal::gold, pal::amber.darker(0.3));
            }
        });
    }
    pack.png("JewaryShop/item2.png", 200, 280, [](Canvas& g) {
        customer(g, true);
        g.caption("customer", 150, 13);
    });
    pack.png("JewaryShop/item3.png", 160, 40, [](Canvas& g) {
        // A low ring tray at (298, 262), in front of the bell.
        g.roundRect(4, 4, 152, 32, 10, pal::wood, pal::brown.darker(0.2), 3);
        g.roundRect(10, 9, 140, 20, 7, pal::violet.darker(0.1));
        const Rgb stones[4] = {pal::rose, pal::sky, pal::mint, pal::gold};
        for (int i = 0; i < 4; ++i) {
            double x = 32 + i * 32;
            g.line(x - 11, 19, x + 11, 19, 3, pal::violet.darker(0.4));
            g.ring(x, 18, 7, 3, pal::gold);
            g.gem(x, 10, 11, stones[i]);
        }
        g.caption("item 3", 26, 9, 140);
    });
    pack.png("JewaryShop/tick.png", 90, 90, [](Canvas& g) {
        g.circle(45, 45, 40, pal::teal, pal::white, 5);
        g.polyline({{24, 46}, {40, 62}, {68, 28}}, 10, pal::white);
    });
    pack.png("JewaryShop/popup.png", 300, 220, [](Canvas& g) {
        // Speech bubble opening upwards from the tail at the bottom centre.
        g.roundRect(6, 6, 288, 170, 40, pal::white, pal::rose, 5);
        g.polygon({{130, 172}, {170, 172}, {150, 214}}, pal::white, pal::rose, 5);
        g.rect(132, 166, 36, 12, pal::white);
        necklaceSketch(g, 80, 95, 90, pal::rose);
        g.text("Please", 205, 70, 30, pal::rose);
        g.text("make", 205, 104, 30, pal::rose);
        g.text("this!", 205, 138, 30, pal::rose);
    });
}

}  // namespace assetgen
