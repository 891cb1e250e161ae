// Pictures shared by many scenes: navigation buttons, the black band, the hint ring, the
// photo frame, the coin system with its level-complete popup, and the ad-loading overlay.
#include "tools/assetgen/ArtKit.h"
#include "tools/assetgen/Formats.h"
#include "tools/assetgen/Pack.h"

#include <string>

namespace assetgen {

namespace {

// The one arrow drawing serves both directions: makeCommon passes a dir of 180 for the back button
// and 0 for the next button.
void arrowButton(Pack& pack, const std::string& name, double dir, const char* label, Rgb c) {
    pack.png(name, 92, 92, [&](Canvas& g) {
        g.button(46, 42, 38, c);
        g.arrow(46, 38, 46, dir, pal::white, c.darker(0.4));
        g.caption(label, 80, 13);
    });
}

// The card and its gloss are painted before icon runs, so the symbol lies on top. The callback
// works in picture pixels, not relative to the card, and should stay above the caption at h - 16:
// at height 100 that is y 84, and the save symbol ends at 74.
void iconButton(Pack& pack, const std::string& name, int w, int h, Rgb c, const char* label,
                const std::function<void(Canvas&)>& icon) {
    pack.png(name, w, h, [&](Canvas& g) {
        g.roundRect(4, 4, w - 8, h - 8, 22, c, c.darker(0.35), 4);
        g.ellipse(w * 0.4, h * 0.2, w * 0.3, h * 0.08, pal::white.withAlpha(0.4));
        icon(g);
        g.caption(label, h - 16, 14);
    });
}

// Sizes are fractions of the canvas, so the basket follows the picture's size. At 120 x 100 the
// rim lies at y 42 and the base at y 92.
void basketPicture(Canvas& g) {
    double w = g.w(), h = g.h();
    // Wicker basket with a handle, open at the top so the coin drops in.
    g.save();
    // Without a fresh sub-path, cairo_arc would draw a straight line from any current point to the
    // start of the handle.
    cairo_new_sub_path(g.cr());
    // From pi to 2 pi, with y growing downwards, the arc runs from the left end over the top to
    // the right end.
    cairo_arc(g.cr(), w / 2, h * 0.42, w * 0.34, 3.14159, 6.28318);
    cairo_set_source_rgba(g.cr(), pal::brown.r, pal::brown.g, pal::brown.b, 1);
    cairo_set_line_width(g.cr(), 7);
    cairo_stroke(g.cr());
    g.restore();
    g.polygon({{w * 0.06, h * 0.42}, {w * 0.94, h * 0.42}, {w * 0.82, h * 0.92}, {w * 0.18, h * 0.92}},
              pal::wood, pal::brown, 3);
    // Three weave rows, at y 54.5, 67 and 79.5 for a height of 100. Their ends move in 3 pixels
    // per row to follow the narrowing sides.
    for (int i = 1; i < 4; ++i) {
        double y = h * 0.42 + i * h * 0.125;
        g.line(w * 0.1 + i * 3, y, w * 0.9 - i * 3, y, 2, pal::brown.withAlpha(0.7));
    }
    // Five staves split the rim into six nearly equal parts. The factor 0.8 pulls the lower ends
    // towards the middle: at width 120 the first goes from x 24.8 to about 31.9.
    for (int i = 1; i < 6; ++i) {
        double x = w * 0.06 + i * w * 0.147;
        g.line(x, h * 0.43, w / 2 + (x - w / 2) * 0.8, h * 0.91, 2, pal::brown.withAlpha(0.5));
    }
    // Painted last so that the dark opening covers the handle's ends and the tops of the staves.
    // Its half-width of 0.44 w matches the rim, which runs from 0.06 w to 0.94 w.
    g.ellipse(w / 2, h * 0.42, w * 0.44, h * 0.06, pal::brown.darker(0.2));
}

void coinSystem(Pack& pack) {
    pack.png("coinSystem/basket.png", 120, 100, [](Canvas& g) { basketPicture(g); });
    pack.png("coinSystem/bar.png", 100, 34, [](Canvas& g) {
        g.roundRect(2, 2, 96, 30, 15, pal::cream, pal::amber, 3);
        g.coin(16, 17, 10, 1.0);
    });
    // Coin sheet: frame 0 at rest, frames 1 to 4 a turn.
    const double squash[5] = {1.0, 0.7, 0.2, 0.7, 1.0};
    pack.png("coinSystem/coins/coinPlist.png", 320, 64, [&](Canvas& g) {
        for (int i = 0; i < 5; ++i) {
            // The centre of a 64-pixel cell; radius 28 leaves 4 pixels free on either side, so
            // neighbouring frames do not bleed into each other.
            g.coin(i * 64 + 32, 32, 28, squash[i]);
            // Frame 4 has the same squash as frame 0, and the sparkle is what tells them apart. At
            // x 304 it stays inside the last cell, 256 to 320.
            if (i == 4) g.sparkle(i * 64 + 48, 14, 8, pal::white);
        }
    });
    std::vector<Frame> frames;
    // These rectangles must keep the 64-pixel step of the drawing loop above. Frame 3, for
    // example, is named 3.png and starts at x 192.
    for (int i = 0; i < 5; ++i) frames.push_back({std::to_string(i) + ".png", i * 64, 0, 64, 64});
    // The picture name and the 320 x 64 size repeat those of the sheet drawn above, so change them
    // together.
    pack.file("coinSystem/coins/coinPlist.plist", frameList("coinPlist.png", 320, 64, frames));

    // Level-complete popup: the panel and its pieces, in the panel's coordinates.
    pack.png("coinSystem/text/c_00.png", 540, 380, [](Canvas& g) {
        g.roundRect(6, 10, 528, 364, 40, pal::rose, pal::rose.darker(0.4), 6);
        g.roundRect(22, 26, 496, 332, 30, pal::cream, pal::gold, 4);
        for (int i = 0; i < 7; ++i) g.sparkle(40 + i * 76, 44, 7, pal::gold);
        // Trophy on the right half.
        double cx = 430, cy = g.up(180);
        // The trophy's parts are offsets from cx and cy, so it moves as one. There is little room
        // to the right: the handle reaches 430 + 58 + 20 = 508 before its stroke width, and the
        // cream panel ends at 518.
        g.polygon({{cx - 55, cy - 70}, {cx + 55, cy - 70}, {cx + 35, cy + 10}, {cx - 35, cy + 10}},
                  pal::gold, pal::amber.darker(0.2), 4);
        g.ring(cx - 58, cy - 40, 20, 8, pal::gold);
        g.ring(cx + 58, cy - 40, 20, 8, pal::gold);
        g.rect(cx - 10, cy + 10, 20, 35, pal::amber);
        g.roundRect(cx - 45, cy + 45, 90, 24, 6, pal::brown, pal::brown.darker(0.3), 2);
        g.star(cx, cy - 35, 22, 9, 5, pal::white.withAlpha(0.9));
        g.caption("level popup", g.h() - 24, 13);
    });
    pack.png("coinSystem/text/c_01.png", 90, 90, [](Canvas& g) {
        g.star(45, 42, 40, 17, 5, pal::gold, pal::amber.darker(0.2), 3);
        g.caption("piece 1", 80, 11);
    });
    pack.png("coinSystem/text/c_02.png", 260, 70, [](Canvas& g) {
        g.text("LEVEL", 130, 35, 52, pal::rose, pal::white, 8);
    });
    pack.png("coinSystem/text/c_03.png", 330, 64, [](Canvas& g) {
        g.text("COMPLETE!", 165, 32, 44, pal::violet, pal::white, 7);
    });
    pack.png("coinSystem/text/c_04.png", 90, 60, [](Canvas& g) {
        g.roundRect(4, 4, 82, 52, 14, pal::mint, pal::teal, 3);
        g.text("next", 45, 30, 20, pal::ink);
    });
    pack.png("coinSystem/text/c_05.png", 90, 60, [](Canvas& g) {
        g.roundRect(4, 4, 82, 52, 14, pal::sky, pal::blue, 3);
        g.text("again", 45, 30, 20, pal::ink);
    });
    for (int level = 1; level <= 6; ++level) {
        // The painter holds level by reference, so this relies on png running it before the loop
        // moves on.
        pack.png("coinSystem/text/levelCount/" + std::to_string(level) + ".png", 72, 72,
                 [&](Canvas& g) {
                     g.circle(36, 36, 33, pal::gold, pal::amber.darker(0.2), 4);
                     g.text(std::to_string(level), 36, 37, 48, pal::white, pal::rose, 6);
                 });
    }
    pack.png("coinSystem/scoor 2.png", 420, 300, [](Canvas& g) {
        g.roundRect(6, 6, 408, 288, 36, pal::violet, pal::violet.darker(0.4), 6);
        g.roundRect(22, 22, 376, 256, 26, pal::lilac.lighter(0.3), pal::gold, 4);
        g.text("YOUR COINS", 210, 62, 36, pal::rose, pal::white, 6);
        g.coin(70, g.up(136), 30, 1.0);
        g.coin(350, g.up(136), 30, 1.0);
        // The dark field spans x 110 to 310, leaving 10 pixels to the coin on either side, and is
        // centred on the coins' height: 48 up, 96 tall.
        g.roundRect(110, g.up(136) - 48, 200, 96, 24, pal::violet.darker(0.2));
        g.caption("score panel", 270, 13);
    });
}

void adLoading(Pack& pack) {
    // Centre-symmetric so the copy turned by 90 degrees over it does not show.
    pack.png("Adloading/bg.png", 640, 960, [](Canvas& g) {
        g.clear(pal::lilac);
        // The glow ends in the same lilac as the background, so its edge does not show. Its radius
        // of 560 stops just short of the corners, which are about 577 from the centre.
        g.radialGlow(320, 480, 560, pal::pink.lighter(0.5), pal::lilac);
        for (int i = 0; i < 8; ++i) g.ring(320, 480, 90 + i * 70, 10, pal::white.withAlpha(0.12));
    });
    pack.png("Adloading/textBg.png", 500, 300, [](Canvas& g) {
        g.roundRect(6, 6, 488, 288, 40, pal::cream.withAlpha(0.95), pal::rose, 6);
        // A fill with alpha 0 paints nothing, which leaves just the outline; the loading strip and
        // photo frame use the same trick.
        g.roundRect(18, 18, 464, 264, 30, pal::white.withAlpha(0), pal::gold.withAlpha(0.6), 2.5);
        for (double x : {40.0, 460.0}) {
            g.heart(x, 42, 26, pal::pink, pal::rose, 2);
            g.heart(x, 258, 26, pal::pink, pal::rose, 2);
        }
        // A row of gems under the title.
        const Rgb gems[5] = {pal::rose, pal::sky, pal::gold, pal::mint, pal::violet};
        // The row runs from x 170 to 330, centred on the panel's middle at 250. Odd gems sit 6
        // pixels higher, giving a zigzag.
        for (int k = 0; k < 5; ++k) g.gem(170 + k * 40, 248 - (k % 2) * 6, 28, gems[k]);
        g.caption("loading panel", 270, 12);
    });
    pack.png("Adloading/pub.png", 380, 50, [](Canvas& g) {
        g.text("Brightfern Studio presents", 190, 25, 22, pal::violet);
    });
    pack.png("Adloading/title.png", 400, 110, [](Canvas& g) {
        g.text("Sparkle Atelier", 200, 55, 46, pal::rose, pal::white, 8);
        g.sparkle(28, 30, 14, pal::gold);
        g.sparkle(376, 76, 12, pal::gold);
    });
    pack.png("Adloading/strip.png", 460, 60, [](Canvas& g) {
        // A frame around the progress bar: open in the middle.
        g.roundRect(4, 4, 452, 52, 26, pal::white.withAlpha(0), pal::rose, 7);
        g.text("loading", 230, 30, 18, pal::ink.withAlpha(0.8));
    });
    // Both sides are 20 pixels smaller than strip.png, so a bar centred in the strip has a margin
    // of 10 all round.
    pack.png("Adloading/bar.png", 440, 40, [](Canvas& g) {
        g.roundRect(0, 0, 440, 40, 20, pal::gold);
        for (int i = 0; i < 12; ++i)
            g.polygon({{i * 40.0, 40}, {i * 40.0 + 18, 40}, {i * 40.0 + 38, 0}, {i * 40.0 + 20, 0}},
                      pal::white.withAlpha(0.25));
    });
}

}  // namespace

void makeCommon(Pack& pack) {
    arrowButton(pack, "back_btn.png", 180, "back", pal::coral);
    arrowButton(pack, "next_btn.png", 0, "next", pal::teal);
    // Opaque band above the design area: 70 x 20 scaled 9.8 x 10 covers 686 x 200 points.
    pack.png("black.png", 70, 20, [](Canvas& g) { g.clear(pal::black); });
    pack.png("circle.png", 120, 120, [](Canvas& g) {
        g.ring(60, 60, 52, 10, pal::white.withAlpha(0.95));
        // The gold line goes over a broader white band of the same radius, so white still shows
        // beside it. In the opposite order the white would hide the gold.
        g.ring(60, 60, 52, 4, pal::gold);
        g.ring(60, 60, 40, 3, pal::white.withAlpha(0.5));
    });
    // Particle textures: white so the emitters' colours tint them.
    pack.png("star.png", 32, 32, [](Canvas& g) {
        // The glow reaches full transparency at 16, half the picture's size, so the particle shows
        // no square edge.
        g.radialGlow(16, 16, 16, pal::white.withAlpha(0.6), pal::white.withAlpha(0));
        g.star(16, 16, 15, 5, 5, pal::white);
    });
    pack.png("particle_texture.png", 32, 32, [](Canvas& g) {
        g.radialGlow(16, 16, 16, pal::white, pal::white.withAlpha(0));
    });
    iconButton(pack, "home.png", 100, 100, pal::coral, "home", [](Canvas& g) {
        g.polygon({{50, 18}, {80, 44}, {20, 44}}, pal::white);
        g.rect(28, 44, 44, 28, pal::white);
        // The door repeats the button's coral to look like an opening in the house; change both
        // colours together.
        g.rect(44, 54, 12, 18, pal::coral);
    });
    iconButton(pack, "camera.png", 110, 100, pal::violet, "camera", [](Canvas& g) {
        g.roundRect(18, 26, 74, 46, 8, pal::white);
        g.rect(40, 18, 30, 10, pal::white);
        g.circle(55, 49, 16, pal::violet.darker(0.2), pal::ink, 2);
        g.circle(55, 49, 7, pal::sky);
    });
    iconButton(pack, "save.png", 110, 100, pal::teal, "save", [](Canvas& g) {
        // The shaft ends at y 48 and the arrowhead starts at 46; the overlap avoids a seam between
        // them.
        g.rect(47, 18, 16, 30, pal::white);
        g.polygon({{33, 46}, {77, 46}, {55, 68}}, pal::white);
        g.rect(28, 68, 54, 6, pal::white);
    });
    // Photo frame: a border with an open middle so the bride shows through.
    pack.png("frame.png", 640, 960, [](Canvas& g) {
        g.roundRect(8, 8, 624, 944, 30, pal::white.withAlpha(0), pal::gold, 16);
        g.roundRect(26, 26, 588, 908, 20, pal::white.withAlpha(0), pal::rose, 6);
        for (int i = 0; i < 4; ++i) {
            // The remainder picks the column and the integer quotient the row: i = 2 gives (40,
            // 920), the lower left corner.
            double x = (i % 2) ? 600 : 40, y = (i / 2) ? 920 : 40;
            g.heart(x, y, 44, pal::rose, pal::white, 3);
        }
        g.caption("photo frame", 902, 22);
    });
    coinSystem(pack);
    adLoading(pack);
}

void makePromo(Pack& pack) {
    // Made-up apps of the maker, each tile a picture of what the app is about.
    pack.png("start_promo.png", 480, 640, [&](Canvas& g) {
        // Everything inside the rounded card: the corners stay clear, so the popup shows a
        // card and not a square behind one.
        g.save();
        g.roundRectPath(8, 8, 464, 624, 40);
        // The clip lasts until the outer restore. The banner, tile and button come after it and
        // must keep inside the card by their own coordinates.
        g.clip();
        g.verticalGradient(0, 0, 480, 640, pal::sky, pal::pink);
        g.save();
        g.translate(240, 300);
        for (int k = 0; k < 16; ++k) {
            // The turns add up, 22.5 degrees per ray, and the restore after the loop undoes them.
            // The rays are 460 long, beyond the card's farthest corner, so the clip trims their
            // ends.
            g.rotate(360.0 / 16);
            g.polygon({{0, 0}, {-40, -460}, {40, -460}}, pal::white.withAlpha(0.13));
        }
        g.restore();
        g.radialGlow(240, 300, 220, pal::white.withAlpha(0.55), pal::white.withAlpha(0));
        for (int k = 0; k < 26; ++k) {
            const Rgb cs[4] = {pal::gold, pal::rose, pal::mint, pal::violet};
            g.save();
            // The remainders scatter the confetti without random numbers, so each run gives the
            // same picture. For k = 4 the piece lands at (158, 314).
            g.translate(30 + (k * 137) % 420, 40 + (k * 211) % 570);
            g.rotate(k * 37);
            g.roundRect(-7, -3.5, 14, 7, 3, cs[k % 4].withAlpha(0.8));
            g.restore();
        }
        g.restore();
        // A ribbon banner with the news, clear of the close button at the top right.
        g.polygon({{40, 78}, {70, 78}, {70, 128}, {40, 128}, {54, 103}}, pal::rose.darker(0.25));
        g.polygon({{440, 78}, {410, 78}, {410, 128}, {440, 128}, {426, 103}}, pal::rose.darker(0.25));
        // Drawn after the two tails so that it hides their inner ends; they still show 6 pixels
        // below it.
        g.roundRect(60, 64, 360, 58, 14, pal::rose, pal::rose.darker(0.35), 4);
        g.roundRect(76, 70, 328, 12, 6, pal::white.withAlpha(0.3));
        g.text("NEW GAME!", 240, 94, 44, pal::white, pal::rose.darker(0.4), 6);
        kit::shadow(g, 240, 438, 140, 14, 0.25);
        kit::appTile(g, 0, 95, 140, 290);
        for (int k = 0; k < 5; ++k) g.star(168 + k * 36, 456, 15, 7, 5, pal::gold, pal::amber.darker(0.3), 2.5);
        g.sparkle(88, 170, 14, pal::white);
        g.sparkle(396, 396, 12, pal::white);
        g.sparkle(404, 168, 9, pal::white);
        kit::pill(g, 110, 498, 260, 84, pal::gold);
        g.circle(168, 536, 24, pal::white, pal::amber.darker(0.3), 3);
        // The triangle's corners average x 167.3, close to the disc's centre at 168, so it looks
        // centred although its tip reaches further right.
        g.polygon({{160, 522}, {160, 550}, {182, 536}}, pal::amber.darker(0.1));
        g.text("PLAY", 262, 538, 40, pal::white, pal::amber.darker(0.35), 6);
        // Follows the same path as the clip, but after the restore, so the outline keeps its full
        // width and covers the clipped edge.
        g.roundRect(8, 8, 464, 624, 40, pal::white.withAlpha(0), pal::white, 8);
        g.roundRect(18, 18, 444, 604, 32, pal::white.withAlpha(0), pal::gold.withAlpha(0.7), 2.5);
    });
    pack.png("new_apps.png", 240, 240, [&](Canvas& g) {
        // The column is k % 2 and the row is k / 2 in whole numbers, so tile 3 starts at (120,
        // 120). The exit picture repeats this grid with 200-pixel tiles.
        for (int k = 0; k < 4; ++k) kit::appTile(g, k, 120.0 * (k % 2), 120.0 * (k / 2), 120);
    });
    pack.png("exit_apps.png", 400, 400, [&](Canvas& g) {
        for (int k = 0; k < 4; ++k) kit::appTile(g, k, 200.0 * (k % 2), 200.0 * (k / 2), 200);
    });
}

}  // namespace assetgen
