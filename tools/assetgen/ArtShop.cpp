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

void shopKeeper(Canvas& g, double cx, double eyeY) {
    // Head of radius 48 with the eyes 17 px either side of cx at eyeY.
    double headCy = eyeY - 6;
    g.roundRect(cx - 70, headCy + 50, 140, 260, 40, pal::violet, pal::ink.withAlpha(0.7), 3);
    g.rect(cx - 12, headCy + 40, 24, 20, pal::skin);
    g.ellipse(cx, headCy - 8, 56, 52, pal::ink.lighter(0.2));
    g.circle(cx, headCy, 48, pal::skin, pal::ink.withAlpha(0.7), 3);
    g.circle(cx - 17, eyeY, 6, pal::ink);
    g.circle(cx + 17, eyeY, 6, pal::ink);
    cairo_new_sub_path(g.cr());
    cairo_arc(g.cr(), cx, eyeY + 14, 12, 0.4, 2.74);
    cairo_set_source_rgba(g.cr(), pal::rose.r, pal::rose.g, pal::rose.b, 1);
    cairo_set_line_width(g.cr(), 3);
    cairo_stroke(g.cr());
}

}  // namespace

void makeShop(Pack& pack) {
    pack.png("JewaryShop/bg.png", 640, 960, [](Canvas& g) {
        g.verticalGradient(0, 0, 640, 960, pal::peach.lighter(0.5), pal::peach);
        // Wallpaper stripes and shelves of jewelry.
        for (int i = 0; i < 16; ++i) g.rect(i * 40, 0, 18, 735, pal::white.withAlpha(0.18));
        for (int s = 0; s < 2; ++s) {
            double y = 260 + s * 150;
            g.rect(20, y, 260, 14, pal::wood);
            for (int k = 0; k < 4; ++k) g.gem(55 + k * 62, y - 24, 36, k % 2 ? pal::teal : pal::rose);
        }
        g.roundRect(420, 120, 180, 150, 14, pal::sky.lighter(0.5), pal::wood, 8);
        g.line(510, 120, 510, 270, 6, pal::wood);
        shopKeeper(g, 442, g.up(574));
        // Counter: its top edge at y = 225 of the scene.
        g.rect(0, g.up(230), 640, 230, pal::wood);
        g.rect(0, g.up(232), 640, 16, pal::brown);
        for (int i = 0; i < 5; ++i) g.roundRect(20 + i * 126, g.up(190), 100, 150, 12, pal::wood.lighter(0.15));
        g.caption("jewelry shop", 945, 12);
    });
    pack.png("JewaryShop/eye.png", 70, 24, [](Canvas& g) {
        for (double x : {18.0, 52.0}) {
            g.circle(x, 12, 9, pal::skin);
            g.line(x - 8, 13, x + 8, 13, 3, pal::ink);
        }
    });
    pack.png("JewaryShop/btn_1.png", 130, 110, [](Canvas& g) {
        // The closed design book standing on the counter.
        g.roundRect(15, 10, 100, 78, 8, pal::rose, pal::rose.darker(0.4), 4);
        g.rect(15, 10, 14, 78, pal::rose.darker(0.25));
        g.gem(72, 46, 34, pal::teal);
        g.caption("prop 1", 98, 13);
    });
    pack.png("JewaryShop/btn_2.png", 110, 110, [](Canvas& g) {
        // Service bell in the upper part: the tray in front covers the lower 35 px.
        g.caption("prop 2", 9, 12);
        cairo_new_sub_path(g.cr());
        cairo_arc(g.cr(), 55, 60, 34, 3.14159, 6.28318);
        cairo_close_path(g.cr());
        cairo_set_source_rgba(g.cr(), pal::gold.r, pal::gold.g, pal::gold.b, 1);
        cairo_fill(g.cr());
        g.ellipse(42, 44, 8, 5, pal::white.withAlpha(0.6));
        g.circle(55, 24, 6, pal::amber);
        g.roundRect(12, 60, 86, 10, 4, pal::brown);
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
            g.rect(0, 0, kPageW, kPageH, pal::white.withAlpha(0));
            cairo_rectangle(g.cr(), 1, 1, kPageW - 2, kPageH - 2);
            cairo_set_source_rgba(g.cr(), pal::wood.r, pal::wood.g, pal::wood.b, 1);
            cairo_set_line_width(g.cr(), 2);
            cairo_stroke(g.cr());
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
        kit::girl(g, {100, 275, 270, pal::lilac});
        g.ellipse(100, 65, 6, 5, pal::rose);  // talking
        g.caption("customer", 150, 13);
    });
    pack.png("JewaryShop/item3.png", 160, 40, [](Canvas& g) {
        // A low ring tray at (298, 262), in front of the bell.
        g.roundRect(4, 4, 152, 32, 10, pal::sky.lighter(0.5).withAlpha(0.95), pal::wood, 3);
        for (int i = 0; i < 4; ++i) g.circle(26 + i * 30, 16, 7, pal::gold, pal::amber, 2);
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
