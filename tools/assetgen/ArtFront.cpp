// Front screens: splash logo parts, main menu, activity hub, and the pictures of the
// promotion popup and exit panels that the timeline files place.
#include "tools/assetgen/ArtKit.h"
#include "tools/assetgen/Pack.h"

#include <cmath>
#include <string>
#include <vector>

namespace assetgen {

namespace {

// Girl on the main menu: 400 x 728, her eyes at (179, 137) so that the sprite at
// (194, 374) puts them at (173, 601) where the blinking eyelids go.
constexpr double kMenuGirlH = 709.3;
// The sprite hangs by its centre (200, 364), so eyes at x 179 land at 194 + 179 - 200 = 173. Scene
// y grows upwards while canvas y grows downwards, which gives 374 + 364 - 137 = 601. Changing this
// value moves the girl off her eyelids.
constexpr double kMenuGirlCx = 179;
// Canvas y grows downwards, so 720 leaves 8 px free at the bottom of the 728 px picture.
constexpr double kMenuGirlFeet = 720;

// Covers the full canvas whatever its size, so it has to be the first thing drawn in a picture.
void sky(Canvas& g, Rgb top, Rgb bottom) { g.verticalGradient(0, 0, g.w(), g.h(), top, bottom); }

// The jewelry shop's front seen from the street: a pink gable with a gem sign, a striped
// awning, a display window and a door, flower boxes, on a pavement.
void shopFront(Canvas& g, double x, double w, double roofY, double groundY) {
    // The gable is 90 px high, and the slope lines below repeat that 90, so the two must change
    // together. For the menu's roofY of 460 the wall starts at 550.
    double wallTop = roofY + 90;
    kit::shadow(g, x + w / 2, groundY, w * 0.55, 18, 0.25);
    g.verticalGradient(x, wallTop, w, groundY - wallTop, pal::cream.lighter(0.3), pal::peach.lighter(0.2));
    // Bricks are 40 px long on a 60 px pitch. With x 110 and w 250 the columns start at 130, 190,
    // 250 and 310, so the last brick ends at 350, 10 px short of the wall's edge at 360.
    for (double bx = x + 20; bx < x + w - 20; bx += 60)
        for (double by = wallTop + 20; by < groundY - 30; by += 44) g.roundRect(bx, by, 40, 6, 3, pal::peach.withAlpha(0.6));
    // The roof overhangs the wall by 20 px on each side, and it is drawn after the wall so that it
    // covers the wall's top edge.
    g.polygon({{x - 20, wallTop}, {x + w / 2, roofY}, {x + w + 20, wallTop}}, pal::rose, pal::rose.darker(0.4), 4);
    // Each line joins the two slopes at the same fraction t of the way up, so its ends lie exactly
    // on the gable's edges. For the menu shop i = 1 gives t 0.2 and a line from x 119 to 351 at y
    // 532. The loop stops at 4 because t = 1 would be a line of no length at the peak.
    for (int i = 1; i < 5; ++i) {
        double t = i / 5.0;
        g.line(x - 20 + (w / 2 + 20) * t, wallTop - 90 * t, x + w + 20 - (w / 2 + 20) * t, wallTop - 90 * t, 2,
               pal::rose.darker(0.2).withAlpha(0.5));
    }
    g.circle(x + w / 2, roofY + 52, 30, pal::cream, pal::gold, 5);
    g.gem(x + w / 2, roofY + 54, 36, pal::lilac);
    // Awning with scallops.
    double aw = wallTop + 18;
    // Ten equal stripes share the width plus 10 px of overhang per side, 27 px each for w 250. A
    // circle of half that width sits on the lower end of its stripe in the same colour, so only
    // its lower half shows, as a scallop.
    for (int i = 0; i < 10; ++i) {
        double sx = x - 10 + i * (w + 20) / 10;
        g.rect(sx, aw, (w + 20) / 10, 50, i % 2 ? pal::white : pal::pink);
        g.circle(sx + (w + 20) / 20, aw + 50, (w + 20) / 20, i % 2 ? pal::white : pal::pink);
    }
    // The rail overlaps the first 4 px of the stripes and so hides their top edge.
    g.rect(x - 10, aw - 6, w + 20, 10, pal::rose.darker(0.2));
    // The awning's shade fades to nothing at aw + 90, exactly where the window and the door begin.
    g.verticalGradient(x, aw + 60, w, 30, pal::ink.withAlpha(0.15), pal::ink.withAlpha(0));
    // Display window with jewelry, and the door.
    double wy = aw + 90, wh = groundY - wy - 70;
    // Heights hang on wh, which works out as groundY - roofY - 268. The menu shop has 790 - 460 -
    // 268 = 62, so the window is 34.1 px high. A front needs more than 268 px from roof to ground,
    // or wh is no longer positive.
    kit::displayCase(g, x + w * 0.42, wy, w * 0.52, wh * 0.55, pal::violet);
    // The door takes 0.08 to 0.34 of the width and the window starts at 0.42, so they stay apart
    // at any w. Unlike the window, the door runs right down to groundY.
    g.roundRect(x + w * 0.08, wy, w * 0.26, groundY - wy, 16, pal::teal, pal::teal.darker(0.4), 4);
    g.roundRect(x + w * 0.11, wy + 20, w * 0.2, wh * 0.35, 10, pal::sky.lighter(0.5), pal::teal.darker(0.4), 3);
    g.circle(x + w * 0.29, wy + (groundY - wy) * 0.6, 7, pal::gold, pal::amber.darker(0.3), 2);
    g.heart(x + w * 0.21, wy + 20 + wh * 0.18, 30, pal::rose);
    // Flower boxes under the window.
    double by = wy + wh * 0.55 + 16;
    // The box spans 0.40 to 0.96 of the width against the window's 0.42 to 0.94, so it sticks out
    // 5 px on each side when w is 250.
    g.roundRect(x + w * 0.4, by, w * 0.56, 30, 6, pal::wood, pal::brown.darker(0.2), 3);
    kit::flowers(g, x + w * 0.68, by - 4, w * 0.25, 9, 3);
}

// Each picture is painted from back to front, so the order of the calls decides what covers what.
// The lambdas in the loops capture by reference and therefore rely on pack.png having run them
// before the loop variables go away.
void mainMenu(Pack& pack) {
    pack.png("mainMenu/bg.png", 640, 960, [](Canvas& g) {
        sky(g, pal::sky, pal::pink.lighter(0.5));
        kit::sun(g, 330, 100, 44);
        kit::cloud(g, 200, 190, 56);
        kit::cloud(g, 560, 130, 44);
        // Far hills and trees behind the street.
        kit::hills(g, 380, 60, pal::mint.lighter(0.2), 11);
        kit::tree(g, 40, 520, 150, pal::teal.lighter(0.2));
        kit::tree(g, 610, 500, 130, pal::mint.darker(0.1));
        // The shop stands on y 790, the line where the pavement starts. The pavement comes
        // afterwards and paints over the part of the shop's shadow that falls below that line.
        shopFront(g, 110, 460, 250, 790);
        // Pavement and a kerb, flowers at its edge.
        g.verticalGradient(0, 790, 640, 170, pal::silver.lighter(0.2), pal::silver.darker(0.1));
        // Odd rows start 40 px further left, half the 80 px pitch, so the joints are staggered
        // like paving. Slabs are 72 px wide, which leaves 8 px gaps, and the last row at 920 ends
        // at 954, inside the 960 px picture.
        for (int row = 0; row < 4; ++row)
            for (double x = -(row % 2) * 40; x < 640; x += 80)
                g.roundRect(x + 4, 800 + row * 40, 72, 34, 8, pal::white.withAlpha(0.35), pal::silver.darker(0.2), 1.5);
        // The kerb covers 786 to 794 and so hides the seam at 790 between the scene and the
        // pavement.
        g.rect(0, 786, 640, 8, pal::silver.darker(0.25));
        kit::flowers(g, 60, 780, 50, 6, 21);
        kit::flowers(g, 600, 780, 40, 5, 41);
        kit::vignette(g, 0.12);
        g.caption("main menu", 945, 12);
    });
    // Artwork 1: a jewelry stand that slides in from the right.
    pack.png("mainMenu/1.png", 230, 400, [](Canvas& g) {
        // A jewelry stand: a velvet top with necklaces hanging from it, earrings on a bar.
        kit::shadow(g, 115, 382, 90, 12, 0.3);
        g.roundRect(30, 350, 170, 34, 14, pal::wood.darker(0.1), kit::outline(0.8), 3);
        g.roundRect(40, 354, 150, 8, 4, pal::white.withAlpha(0.35));
        // The pole is centred on x 115 (102 + 13), like the bar, the cushion and the necklaces.
        // Its lower end at 356 overlaps the foot, which starts at 350, so no gap can show.
        g.roundRect(102, 110, 26, 246, 10, pal::gold.darker(0.05), kit::outline(0.8), 3);
        g.roundRect(108, 120, 6, 220, 3, pal::white.withAlpha(0.45));
        g.roundRect(40, 240, 150, 12, 6, pal::gold.darker(0.05), kit::outline(0.8), 2.5);
        // The earrings hang at 115 - 63 and 115 + 63, the same distance from the pole.
        for (double x : {52.0, 178.0}) {
            g.line(x, 252, x, 270, 3, pal::gold);
            g.gem(x, 284, 24, x < 100 ? pal::sky : pal::mint);
        }
        // The cushion is drawn after the pole so that it covers the pole's upper end.
        g.ellipse(115, 112, 84, 28, pal::rose.darker(0.1), kit::outline(0.8), 3);
        g.ellipse(108, 104, 60, 14, pal::rose.lighter(0.25));
        // Three necklaces, each 34 px lower and 10 px smaller in radius than the one before: radii
        // 58, 48 and 38. The gem sits at the radius plus 2 below the centre, so for i = 0 the
        // chain bottoms out at 188 and the gem is at 190.
        for (int i = 0; i < 3; ++i) {
            double y = 130 + i * 34;
            // Without a new sub path cairo_arc would first draw a straight line from any current
            // point to the start of the arc.
            cairo_new_sub_path(g.cr());
            // Cairo's angles grow from +x towards +y, which is down here, so 0.25 to 2.89 passes
            // through the bottom and the chain hangs. The two ends add up to about pi, which keeps
            // it level.
            cairo_arc(g.cr(), 115, y, 58 - i * 10, 0.25, 2.89);
            g.strokePath(5, pal::amber.darker(0.1));
            // The same arc is built again for the second stroke. 3 px of light gold over 5 px of
            // amber leaves a dark edge of 1 px on each side.
            cairo_new_sub_path(g.cr());
            cairo_arc(g.cr(), 115, y, 58 - i * 10, 0.25, 2.89);
            g.strokePath(3, pal::gold.lighter(0.2));
            g.gem(115, y + 60 - i * 10, 26 - i * 2, i == 0 ? pal::rose : i == 1 ? pal::teal : pal::violet);
        }
        g.sparkle(60, 80, 12, pal::white);
        g.sparkle(180, 150, 10, pal::white);
        g.caption("artwork 1", 388, 13);
    });
    // Artworks 2 and 3 are built from the same three constants and differ only in the dress
    // colour, the bride flag and the extras, so a change to the constants moves both girls.
    for (int which = 2; which <= 3; ++which) {
        pack.png("mainMenu/" + std::to_string(which) + ".png", 400, 728, [&](Canvas& g) {
            bool bride = which == 3;
            kit::Girl girl(kMenuGirlCx, kMenuGirlFeet, kMenuGirlH, bride ? pal::white : pal::sky, bride);
            girl.bouquet = bride;
            kit::girl(g, girl);
            if (bride) {
                g.heart(kMenuGirlCx, 300, 40, pal::rose);
                g.star(kMenuGirlCx, 30, 26, 11, 5, pal::gold, pal::amber, 2);
            }
            g.caption(bride ? "artwork 3" : "artwork 2", 560, 14);
        });
    }
    pack.png("mainMenu/4.png", 220, 140, [](Canvas& g) {
        // A small treasure chest, its lid open and gems spilling out.
        kit::shadow(g, 110, 132, 96, 9, 0.3);
        // The chest is layered: the open lid, its lining, then the gems, and last the front.
        g.polygon({{34, 52}, {186, 52}, {198, 14}, {22, 14}}, pal::wood.darker(0.15), kit::outline(0.8), 3);
        g.polygon({{40, 46}, {180, 46}, {188, 20}, {32, 20}}, pal::violet.darker(0.2));
        // Gems alternate between y 52 and 42. The front is painted afterwards from y 56 down, so
        // their lower parts vanish behind it and they seem to lie inside the chest.
        for (int k = 0; k < 6; ++k) {
            const Rgb cs[3] = {pal::rose, pal::teal, pal::gold};
            g.gem(46 + k * 26, 52 - (k % 2) * 10, 26, cs[k % 3]);
        }
        g.roundRect(20, 56, 180, 74, 10, pal::wood, kit::outline(0.8), 3);
        for (double x : {44.0, 176.0}) g.rect(x - 6, 56, 12, 74, pal::gold.darker(0.05));
        g.rect(20, 84, 180, 8, pal::gold.darker(0.05));
        g.roundRect(98, 72, 24, 30, 5, pal::gold, pal::amber.darker(0.3), 2);
        g.circle(110, 84, 4, pal::ink);
        g.gem(16, 118, 22, pal::violet);
        g.gem(206, 116, 20, pal::sky);
        g.sparkle(150, 28, 10, pal::white);
        g.caption("artwork 4", 112, 12);
    });
    pack.png("mainMenu/eye.png", 110, 34, [](Canvas& g) {
        // Closed lids over the menu girl's eyes (they sit 70 px apart).
        double r = kMenuGirlH * 0.13 * 0.12 + 3;
        // The lids sit at 55 - 35 and 55 + 35, so the midpoint between the eyes is the middle of
        // the 110 x 34 sprite, and placing the sprite places that midpoint. The radius is 709.3 *
        // 0.13 * 0.12 + 3, about 14.07, less than the 17 px to the top and bottom edges. It
        // follows the girl's height, but the 70 px spacing is fixed and has to be changed by hand.
        for (double x : {20.0, 90.0}) kit::eyelid(g, x, 17, r);
    });
    pack.png("mainMenu/play_btn.png", 200, 200, [](Canvas& g) {
        g.button(100, 96, 88, pal::rose);
        // The triangle is centred on y 85, above the button's own centre at 96, to leave room for
        // the word at y 150.
        g.polygon({{80, 50}, {80, 120}, {135, 85}}, pal::white);
        g.text("PLAY", 100, 150, 34, pal::white, pal::rose.darker(0.4), 4);
    });
    pack.png("mainMenu/more_fun.png", 180, 110, [](Canvas& g) {
        g.roundRect(6, 8, 168, 94, 30, pal::gold, pal::amber.darker(0.3), 5);
        g.text("MORE", 90, 40, 28, pal::white, pal::amber.darker(0.3), 4);
        g.text("FUN", 90, 74, 28, pal::white, pal::amber.darker(0.3), 4);
    });
    // Title frames 0 to 4: the sparkles move round the name.
    for (int f = 0; f <= 4; ++f) {
        pack.png("mainMenu/text/" + std::to_string(f) + ".png", 380, 220, [&](Canvas& g) {
            g.roundRect(10, 20, 360, 170, 40, pal::white.withAlpha(0.75), pal::rose, 5);
            g.text("Sparkle", 190, 75, 60, pal::rose, pal::white, 8);
            g.text("Atelier", 190, 140, 56, pal::violet, pal::white, 8);
            // The sparkles run on an ellipse around (190, 105), the centre of the plate, with
            // radii 170 and 85.
            for (int s = 0; s < 5; ++s) {
                // Sparkles are 72 degrees apart and move on 18 degrees per frame, so after four
                // frames each one has reached the place of its neighbour. Frame 4 thus fills the
                // same five places as frame 0.
                double a = (s * 72 + f * 18) * 3.14159 / 180;
                // Sizes cycle through 10, 15 and 20. Frames 0 and 4 match in size as well, except
                // at 0 degrees: s = 0 in frame 0 gives 10, while s = 4 in frame 4 gives 20,
                // because 8 % 3 is 2.
                double size = 10 + ((s + f) % 3) * 5;
                g.sparkle(190 + 170 * std::cos(a), 105 + 85 * std::sin(a), size, pal::gold);
            }
            g.caption("title " + std::to_string(f), 205, 11);
        });
    }
}

// The picture on hub tile i (0 to 6), drawn in the tile's 176 x 172 window at (22, 22).
void hubPicture(Canvas& g, int i) {
    Rgb line = kit::outline(0.75);
    // Coordinates are those of the whole 220 px tile. The caller has already clipped to the
    // window, so shapes may run over its edges and are cut there. The default case draws tile 6
    // and would also take any other number.
    switch (i) {
        case 0: {  // the jewelry shop: an awning over a counter with jewels on it
            // Six stripes of 30 px starting at 22 reach 202. The last 4 px lie beyond the window
            // and are cut off by the caller's clip.
            for (int k = 0; k < 6; ++k) {
                double x = 22 + k * 30;
                g.rect(x, 22, 30, 30, k % 2 ? pal::white : pal::coral);
                g.circle(x + 15, 52, 15, k % 2 ? pal::white : pal::coral);
            }
            g.line(22, 22, 198, 22, 6, pal::coral.darker(0.3));
            kit::shadow(g, 110, 186, 86, 8, 0.25);
            g.roundRect(32, 122, 156, 64, 8, pal::wood, line, 3);
            g.roundRect(40, 134, 140, 40, 6, pal::violet.darker(0.1), pal::wood.darker(0.4), 2);
            for (int k = 0; k < 4; ++k) g.gem(58 + k * 35, 156, 22, k % 2 ? pal::sky : pal::rose);
            // The counter top overlaps the front by 4 px (112 to 126 against a front that starts
            // at 122), so it has to follow the front to cover its upper edge.
            g.roundRect(26, 112, 168, 14, 5, pal::wood.lighter(0.2), line, 2.5);
            // On the counter top: a ring, a necklace on a stand and a gem dish.
            kit::good(g, kit::Good::Bust, 110, 114, 62, pal::rose);
            // The ring's radius of 13 around y 100 puts its lowest point at 113, so it stands on
            // the counter top at 112, with its gem over the upper edge.
            g.ring(62, 100, 13, 5, pal::gold);
            g.gem(62, 84, 16, pal::teal);
            kit::good(g, kit::Good::GemDish, 158, 114, 46, pal::violet);
            g.sparkle(150, 70, 9, pal::gold);
            g.sparkle(70, 66, 7, pal::gold);
            break;
        }
        case 1: {  // the workshop: an anvil and hammer beside a heart mould of molten gold
            kit::shadow(g, 110, 184, 84, 8, 0.25);
            g.polygon({{40, 118}, {150, 118}, {150, 128}, {130, 136}, {120, 160}, {70, 160}, {60, 136}, {40, 128},
                       {26, 120}},
                      pal::silver.darker(0.35), line, 3);
            g.rect(44, 120, 100, 5, pal::white.withAlpha(0.5));
            g.roundRect(56, 160, 80, 22, 4, pal::silver.darker(0.5), line, 3);
            // The hammer is drawn around its own origin, then moved and turned as one piece;
            // rotate takes degrees. The restore is needed, or the sparks and the mould would be
            // moved and turned too.
            g.save();
            g.translate(120, 80);
            g.rotate(-30);
            g.roundRect(-6, -10, 12, 66, 4, pal::wood, line, 2.5);
            // The head covers -26 to -4 and the handle starts at -10, so drawing the head second
            // hides the handle's end.
            g.roundRect(-24, -26, 48, 22, 5, pal::silver.darker(0.2), line, 2.5);
            g.restore();
            // Five sparks at 200, 235, 270, 305 and 340 degrees. With y pointing down these all
            // lie in the upper half, so they fan out symmetrically above the blow at (100, 112).
            for (int k = 0; k < 5; ++k) {
                double a = (200 + k * 35) * 3.14159 / 180;
                g.line(100 + 16 * std::cos(a), 112 + 16 * std::sin(a), 100 + 30 * std::cos(a),
                       112 + 30 * std::sin(a), 3, pal::gold);
            }
            g.ellipse(168, 160, 24, 10, pal::silver.darker(0.2), line, 2.5);
            // The two hearts share a centre. The larger silver one stays visible as a rim around
            // the amber one, which reads as metal in a mould.
            g.heart(168, 150, 42, pal::silver, line, 2.5);
            g.heart(168, 150, 30, pal::amber, pal::amber.darker(0.3), 1.5);
            g.ellipse(162, 144, 6, 3, pal::gold.lighter(0.5));
            g.radialGlow(168, 148, 30, pal::gold.withAlpha(0.5), pal::gold.withAlpha(0));
            break;
        }
        case 2: {  // the two-button machine: a hopper of gems, two big buttons, a ring out
            kit::shadow(g, 110, 188, 70, 8, 0.25);
            g.polygon({{78, 30}, {142, 30}, {128, 52}, {92, 52}}, pal::silver, line, 2.5);
            // The gems follow the hopper so that they lie over its upper edge at y 30; the machine
            // body comes next and covers whatever of the hopper reaches below y 52.
            for (int k = 0; k < 4; ++k) g.gem(88 + k * 15, 32, 14, k % 2 ? pal::rose : pal::sky);
            kit::machineBody(g, 50, 52, 120, 132, 18, pal::mint.darker(0.1));
            kit::inset(g, 62, 62, 96, 46, 12, pal::mint.darker(0.3));
            g.button(86, 84, 17, pal::rose);
            g.button(134, 84, 17, pal::sky.darker(0.1));
            for (int k = 0; k < 4; ++k) kit::lamp(g, 74 + k * 24, 118, 4.5, k % 2 ? pal::gold : pal::coral, true);
            kit::inset(g, 66, 130, 88, 46, 10, pal::teal.darker(0.4));
            g.radialGlow(110, 152, 40, pal::gold.lighter(0.5).withAlpha(0.6), pal::gold.withAlpha(0));
            // Ring and gem form one piece of jewelry: the ring's top is at 158 - 13 = 145, and the
            // gem is centred 3 px above it.
            g.ring(110, 158, 13, 5, pal::gold);
            g.gem(110, 142, 15, pal::rose);
            g.sparkle(146, 142, 7, pal::white);
            break;
        }
        case 3: {  // liquid pouring: a bottle tipping a stream into a glass tube
            kit::shadow(g, 138, 188, 60, 7, 0.25);
            g.roundRect(116, 86, 44, 98, 16, pal::sky.lighter(0.7).withAlpha(0.85), line, 3);
            // The pink fills the tube from 128 to 180 and the lilac is laid over its lower part
            // from 154, so both end at the same bottom. The ellipse at y 128 is the surface of the
            // liquid, and the stream ends at that height.
            g.roundRect(120, 128, 36, 52, 12, pal::pink, pal::rose, 1.5);
            g.roundRect(120, 154, 36, 26, 12, pal::lilac);
            g.ellipse(138, 128, 18, 4, pal::pink.lighter(0.3));
            g.roundRect(110, 80, 56, 12, 5, pal::gold, line, 2);
            g.line(125, 100, 125, 150, 4, pal::white.withAlpha(0.7));
            // The round line cap is set between save and restore so that it applies to the stream
            // alone and later strokes keep their own cap.
            g.save();
            cairo_set_line_cap(g.cr(), CAIRO_LINE_CAP_ROUND);
            g.polyline({{116, 74}, {128, 82}, {134, 104}, {136, 128}}, 7, pal::pink);
            g.restore();
            // The bottle is drawn upright at the origin and then tipped by 120 degrees. It comes
            // after the stream, so it covers any part of the stream that runs beneath it.
            g.save();
            g.translate(82, 56);
            g.rotate(120);
            g.bottle(0, 0, 42, 76, pal::pink);
            g.restore();
            for (int k = 0; k < 3; ++k) g.circle(146 - k * 6, 118 + k * 14, 2.5, pal::white.withAlpha(0.8));
            g.sparkle(178, 70, 8, pal::gold);
            g.sparkle(60, 150, 7, pal::gold);
            break;
        }
        case 4: {  // the coin-slot machine: a coin about to drop into the slot, a bracelet out
            kit::shadow(g, 110, 188, 70, 8, 0.25);
            kit::machineBody(g, 46, 46, 128, 138, 20, pal::lilac.darker(0.05));
            kit::dial(g, 80, 74, 16, 40, pal::gold);
            kit::lamp(g, 116, 70, 7, pal::rose, true);
            kit::lamp(g, 142, 70, 7, pal::mint, true);
            g.roundRect(126, 94, 36, 46, 8, pal::violet.darker(0.3), line, 2.5);
            g.roundRect(140, 102, 8, 30, 4, pal::ink);
            g.coin(144, 62, 18, 0.8);
            // The arrow's tip is at y 84, below its base at 76, so it points down at the slot.
            // Coin, arrow and slot share x 144 and should be moved together.
            g.polygon({{144, 84}, {138, 76}, {150, 76}}, pal::white.withAlpha(0.9));
            kit::gear(g, 78, 120, 16, 9, pal::gold, 10);
            kit::gear(g, 102, 108, 10, 7, pal::silver, 20);
            kit::inset(g, 60, 146, 100, 30, 10, pal::violet.darker(0.4));
            // The fill has zero alpha, so only the gold outline shows and the tray stays visible
            // through the bracelet.
            g.ellipse(110, 162, 26, 9, pal::white.withAlpha(0), pal::gold, 5);
            for (int k = 0; k < 5; ++k) g.circle(88 + k * 11, 158 + (k % 2) * 5, 3.5, k % 2 ? pal::pink : pal::sky);
            break;
        }
        case 5: {  // the mirror: a tall oval mirror with a girl's happy face in it
            kit::shadow(g, 110, 188, 60, 7, 0.25);
            g.rect(104, 150, 12, 30, pal::gold.darker(0.1));
            g.ellipse(110, 182, 38, 8, pal::gold, line, 2.5);
            g.ellipse(110, 98, 54, 70, pal::gold, line, 3);
            g.ellipse(110, 98, 44, 60, pal::sky.lighter(0.4), pal::amber.darker(0.2), 2);
            // The clip's box (66 to 154, 38 to 158) is that of the inner oval, and its corner
            // radius of 44 is half the width, which rounds the ends. It narrows the caller's
            // window clip, and the restore brings that one back for the heart and sparkles around
            // the mirror.
            g.save();
            g.roundRectPath(66, 38, 88, 120, 44);
            g.clip();
            kit::Look look;
            // The order gives depth: back hair first, then the shoulders, then the head over both.
            kit::hairBack(g, 110, 104, 24, look);
            g.ellipse(110, 150, 26, 22, pal::white, line, 2);
            kit::head(g, 110, 104, 24, look);
            g.star(110, 78, 7, 3, 5, pal::gold);
            g.restore();
            // The reflections follow the restore and lie over the face, as they would on glass.
            g.line(80, 60, 96, 46, 5, pal::white.withAlpha(0.8));
            g.line(78, 76, 88, 68, 4, pal::white.withAlpha(0.6));
            g.heart(110, 30, 20, pal::rose, line, 2);
            g.sparkle(172, 60, 9, pal::gold);
            g.sparkle(48, 140, 8, pal::gold);
            break;
        }
        default: {  // dress-up: a wedding dress on a hanger
            g.ring(110, 34, 8, 3, pal::silver.darker(0.3));
            g.polyline({{70, 62}, {110, 42}, {150, 62}}, 5, pal::wood.darker(0.2));
            cairo_t* cr = g.cr();
            // The outline runs down the right side, along the hem and back up the left. The sides
            // mirror each other about x 110 (128 and 92, 124 and 96, 172 and 48), so a point moved
            // on one side needs its twin moved as well.
            cairo_move_to(cr, 92, 56);
            cairo_line_to(cr, 128, 56);
            cairo_curve_to(cr, 134, 76, 128, 92, 124, 104);
            cairo_curve_to(cr, 150, 130, 166, 160, 172, 186);
            cairo_line_to(cr, 48, 186);
            cairo_curve_to(cr, 54, 160, 70, 130, 96, 104);
            cairo_curve_to(cr, 92, 92, 86, 76, 92, 56);
            cairo_close_path(cr);
            g.gradientPath({0, 56}, {0, 186}, pal::white, pal::pink.lighter(0.75), line, 3);
            for (int k = 0; k < 5; ++k) g.circle(60 + k * 25, 176, 6, pal::white, pal::pink, 1.5);
            // The sash covers 98 to 108, over the waist at y 104 where the bodice curve meets the
            // skirt curve.
            g.roundRect(94, 98, 32, 10, 5, pal::pink, pal::rose, 1.5);
            g.heart(110, 80, 16, pal::rose);
            for (int k = 0; k < 7; ++k) g.circle(78 + k * 11, 140 + (k % 2) * 12, 2.5, pal::pink.withAlpha(0.7));
            g.polyline({{100, 108}, {90, 186}}, 1.5, pal::pink.withAlpha(0.5));
            g.polyline({{120, 108}, {130, 186}}, 1.5, pal::pink.withAlpha(0.5));
            g.sparkle(170, 60, 9, pal::gold);
            g.sparkle(46, 84, 7, pal::gold);
            break;
        }
    }
}

// Paints one wide background and then seven tiles as separate pictures. The tile positions are not
// set here, but the path in the background is laid out to match them, so moving a button means
// moving its path point too.
void hub(Pack& pack) {
    pack.png("Selection/bg.png", 1280, 960, [](Canvas& g) {
        // A valley two screens wide: hills, a river and a path past the seven activities
        // (buttons at 158, 486, 822 and 1142 across the top row, 232, 576 and 1006 below).
        sky(g, pal::sky, pal::cream);
        kit::sun(g, 1180, 90, 46);
        for (int i = 0; i < 6; ++i) kit::cloud(g, 120 + i * 210, 70 + (i % 3) * 40, 40 + (i % 2) * 14);
        // A rainbow over the right-hand hills.
        const Rgb bands[5] = {pal::coral, pal::gold, pal::mint, pal::sky, pal::lilac};
        // Angles from pi to 2 pi give the upper half of a circle, as y points down. The radius
        // shrinks by 14 per band and the stroke is 14 wide, so the bands touch without a gap or an
        // overlap.
        for (int k = 0; k < 5; ++k) {
            cairo_new_sub_path(g.cr());
            cairo_arc(g.cr(), 960, 330, 240 - k * 14, 3.14159265, 2 * 3.14159265);
            g.strokePath(14, bands[k].withAlpha(0.55));
        }
        // The landscape is built from far to near. The trees are placed between the second and
        // third range, so the nearest hills can cover their feet.
        kit::hills(g, 200, 60, pal::lilac.lighter(0.3), 3);
        kit::hills(g, 270, 70, pal::mint.lighter(0.1), 17);
        for (int i = 0; i < 9; ++i)
            kit::tree(g, 60 + i * 145, 330 + (i % 2) * 16, 90 + (i % 3) * 16,
                      i % 2 ? pal::teal.lighter(0.25) : pal::mint.darker(0.15));
        kit::hills(g, 380, 40, pal::mint.darker(0.05), 29);
        // A river winding through the middle.
        cairo_t* cr = g.cr();
        // The upper bank runs left to right and the lower bank comes back with each point 40 px
        // further down, for example (640, 580) and (640, 620). Shift both sets alike to keep the
        // river's width even.
        cairo_move_to(cr, 0, 560);
        cairo_curve_to(cr, 300, 520, 380, 620, 640, 580);
        cairo_curve_to(cr, 900, 540, 1000, 640, 1280, 590);
        cairo_line_to(cr, 1280, 630);
        cairo_curve_to(cr, 1000, 680, 900, 580, 640, 620);
        cairo_curve_to(cr, 380, 660, 300, 560, 0, 600);
        cairo_close_path(cr);
        g.gradientPath({0, 540}, {0, 660}, pal::sky.darker(0.05), pal::blue.lighter(0.3), pal::blue.lighter(0.1), 3);
        for (int i = 0; i < 10; ++i)
            g.line(60 + i * 125, 585 + (i % 2) * 8, 90 + i * 125, 585 + (i % 2) * 8, 3, pal::white.withAlpha(0.7));
        // The path from one activity to the next, over a bridge at the river.
        const std::vector<Pt> path = {{158, 344}, {486, 406}, {822, 406}, {1142, 354}, {1180, 560},
                                      {1006, 760}, {576, 788}, {232, 752}};
        // The same line is stroked twice, 54 px dark and then 44 px light, which leaves a 5 px
        // border on both sides.
        g.polyline(path, 54, pal::peach.darker(0.15));
        g.polyline(path, 44, pal::peach.lighter(0.2));
        // Testing i + 1 against the size keeps path[i + 1] in range, and would also hold for an
        // empty list, where size() - 1 would wrap round.
        for (size_t i = 0; i + 1 < path.size(); ++i)
            for (int k = 1; k < 6; ++k) {
                // Five dots divide each stretch into six parts and leave out the ends, where the
                // buttons are. Halfway from (158, 344) to (486, 406), k = 3 gives (322, 375).
                double t = k / 6.0;
                g.circle(path[i].x + (path[i + 1].x - path[i].x) * t, path[i].y + (path[i + 1].y - path[i].y) * t, 4,
                         pal::white.withAlpha(0.7));
            }
        // The bridge has to follow the river and the path, as it lies over both. Its middle, x
        // 1178, is close to the path's bend at (1180, 560).
        g.roundRect(1136, 566, 84, 44, 10, pal::wood, pal::brown.darker(0.3), 3);
        for (int k = 0; k < 5; ++k) g.line(1146 + k * 16, 570, 1146 + k * 16, 606, 2, pal::brown.withAlpha(0.6));
        // Details to find: flowers, ducks on the river, a little house, butterflies.
        for (int i = 0; i < 8; ++i) kit::flowers(g, 80 + i * 160, 900 - (i % 2) * 30, 40, 5, 7 + i * 13);
        for (double x : {330.0, 860.0}) {
            g.ellipse(x, 598, 16, 9, pal::white, kit::outline(0.6), 2);
            g.circle(x + 12, 588, 7, pal::white, kit::outline(0.6), 2);
            g.polygon({{x + 18, 587}, {x + 27, 589}, {x + 18, 592}}, pal::amber);
        }
        g.rect(534, 266, 70, 56, pal::cream);
        // The roof comes after the wall and overlaps its upper edge at 266 to 268. The door ends
        // at 322, level with the foot of the wall.
        g.polygon({{524, 268}, {569, 230}, {614, 268}}, pal::coral, pal::coral.darker(0.4), 3);
        g.roundRect(559, 288, 20, 34, 4, pal::teal);
        for (Pt b : {Pt{420, 480}, Pt{1100, 470}, Pt{690, 880}}) {
            // The wings are centred 7 px either side of the body and are 8 px in half width, so
            // they overlap slightly in the middle, and the body line covers the join.
            g.ellipse(b.x - 7, b.y, 8, 6, pal::pink, pal::rose, 1.5);
            g.ellipse(b.x + 7, b.y, 8, 6, pal::pink, pal::rose, 1.5);
            g.line(b.x, b.y - 6, b.x, b.y + 6, 2, pal::ink);
        }
        // In the middle of the left screen: the picture is two screens wide.
        g.caption("activity hub", 940, 14, 320);
    });
    // Each activity is a picture of what happens there, on a tile of its own colour with its
    // number in a star badge (the order they are played in).
    const Rgb colours[7] = {pal::coral, pal::amber, pal::teal, pal::blue, pal::violet, pal::rose, pal::pink};
    // The index counts from 0 for the colour and the picture, while the file name and the badge
    // show i + 1. An eighth tile would need another colour and its own case in hubPicture.
    for (int i = 0; i < 7; ++i) {
        pack.png("Selection/Btns/" + std::to_string(i + 1) + ".png", 220, 220, [&](Canvas& g) {
            Rgb c = colours[i];
            // A darker copy reaching down to 214, below the face's edge at 208, gives the tile its
            // thickness.
            g.roundRect(10, 16, 200, 198, 42, c.darker(0.45).withAlpha(0.6));
            g.roundRect(8, 8, 204, 200, 42, c, c.darker(0.4), 6);
            g.roundRectPath(22, 22, 176, 172, 30);
            g.gradientPath({0, 22}, {0, 194}, pal::cream.lighter(0.5), c.lighter(0.6), c.darker(0.25), 2.5);
            g.save();
            // The window's shape is built a second time, now as a clip. The glow and the activity
            // picture are held inside it until the restore.
            g.roundRectPath(22, 22, 176, 172, 30);
            g.clip();
            g.radialGlow(110, 100, 90, pal::white.withAlpha(0.7), pal::white.withAlpha(0));
            hubPicture(g, i);
            g.restore();
            g.ellipse(80, 20, 48, 6, pal::white.withAlpha(0.35));
            // The badge reaches from 8 to 60, beyond the window that starts at 22, so it must be
            // drawn after the restore or the clip would cut it.
            g.star(34, 34, 26, 13, 5, pal::gold, pal::amber.darker(0.35), 3);
            g.text(std::to_string(i + 1), 34, 37, 24, pal::white, pal::amber.darker(0.45), 4);
            g.caption(std::to_string(i + 1), 190, 14);
        });
    }
}

// Makes the background, the leaf and the name as separate pictures, so that each can be placed by
// itself.
void splashParts(Pack& pack) {
    pack.png("splash/bg.png", 640, 960, [](Canvas& g) {
        g.verticalGradient(0, 0, 640, 960, pal::cream, pal::mint.lighter(0.3));
        g.radialGlow(320, 480, 360, pal::white, pal::white.withAlpha(0));
        // Fern leaves in two corners and a few sparkles.
        for (Pt c : {Pt{0, 0}, Pt{640, 960}}) {
            // Each leaf is an ellipse lying 30 to 270 px out along an axis through the corner.
            // Around (0, 0) the axes point 20 to 76 degrees, into the picture; the opposite corner
            // adds 180 degrees so that its leaves point inwards too.
            for (int i = 0; i < 5; ++i) {
                g.save();
                g.translate(c.x, c.y);
                g.rotate((c.x > 0 ? 180 : 0) + 20 + i * 14);
                g.ellipse(150, 0, 120, 18, pal::teal.withAlpha(0.18));
                g.restore();
            }
        }
        // The multiplications and remainders scatter the sparkles without random numbers, so every
        // run gives the same picture. For i = 3 the place is (60 + 591 % 520, 120 + 993 % 720) =
        // (131, 393).
        for (int i = 0; i < 12; ++i)
            g.sparkle(60 + (i * 197) % 520, 120 + (i * 331) % 720, 6 + (i % 3) * 3, pal::gold.withAlpha(0.5));
    });
    pack.png("splash/leaf.png", 260, 260, [](Canvas& g) {
        // A fern frond: a stem with leaflets.
        g.circle(130, 130, 120, pal::mint.lighter(0.4), pal::teal, 6);
        g.line(130, 225, 130, 40, 7, pal::teal.darker(0.3));
        // Leaflets shrink from 70 to 25 px towards the tip. Their inner ends stay 4 px from the
        // stem's middle at any length, because the centre is moved out by half the length. The
        // right one of a pair sits 8 px higher.
        for (int i = 0; i < 6; ++i) {
            double y = 200 - i * 28, len = 70 - i * 9;
            g.ellipse(130 - len / 2 - 4, y, len / 2, 11, pal::teal);
            g.ellipse(130 + len / 2 + 4, y - 8, len / 2, 11, pal::teal);
        }
        g.sparkle(190, 70, 18, pal::gold);
    });
    pack.png("splash/name.png", 480, 90, [](Canvas& g) {
        g.text("Brightfern Studio", 240, 45, 48, pal::teal.darker(0.3), pal::white, 6);
    });
}

// A panel card: cream with a soft glow, a coloured frame and a gold line inside it, and
// hearts in the top corners unless a close button sits there.
void panelCard(Canvas& g, double w, double h, Rgb frame = pal::rose, bool hearts = true) {
    g.roundRect(6, 12, w - 12, h - 14, 40, frame.darker(0.45).withAlpha(0.5));
    g.roundRect(6, 6, w - 12, h - 14, 40, pal::cream, frame, 7);
    // The clip lies inside the frame, so the glow and the sparkles cannot paint over it.
    g.save();
    g.roundRectPath(12, 12, w - 24, h - 26, 34);
    g.clip();
    g.radialGlow(w / 2, h * 0.45, w * 0.6, pal::white.withAlpha(0.8), pal::white.withAlpha(0));
    // The sparkles are spread by remainders of int(w - 60) and int(h - 60), so both sides of the
    // card must be at least 61 px or the divisor becomes zero. On a 520 x 620 card k = 4 lands at
    // (174, 418).
    for (int k = 0; k < 14; ++k)
        g.sparkle(30 + (k * 151) % int(w - 60), 30 + (k * 97) % int(h - 60), 5 + k % 3 * 2, pal::gold.withAlpha(0.25));
    g.restore();
    // The white has zero alpha, so this draws the gold line alone and leaves the sparkles under it
    // visible.
    g.roundRect(18, 18, w - 36, h - 38, 30, pal::white.withAlpha(0), pal::gold.withAlpha(0.6), 2.5);
    // The hearts have to stay last, as cards without them leave the function here.
    if (!hearts) return;
    g.heart(40, 40, 26, pal::pink, pal::rose, 2);
    g.heart(w - 40, 40, 26, pal::pink, pal::rose, 2);
}

// Makes the popup's pictures one by one, the promoted picture, its buttons and frame, and the
// privacy panel with its link and OK button.
void promoPopupParts(Pack& pack) {
    pack.png("mainAd/ad.png", 480, 640, [](Canvas& g) {
        // Stands in for the promoted app's picture: a gift in a shower of confetti.
        g.roundRect(4, 4, 472, 632, 30, pal::lilac, pal::violet, 6);
        g.radialGlow(240, 330, 260, pal::white.withAlpha(0.6), pal::white.withAlpha(0));
        // Each piece of confetti is moved and turned inside its own save and restore, otherwise
        // the shifts would add up from piece to piece. For k = 3 the centre is (51, 113), turned
        // by 111 degrees, in the fourth colour.
        for (int k = 0; k < 24; ++k) {
            const Rgb cs[4] = {pal::gold, pal::pink, pal::mint, pal::sky};
            g.save();
            g.translate(40 + (k * 137) % 400, 40 + (k * 211) % 560);
            g.rotate(k * 37);
            g.roundRect(-8, -4, 16, 8, 3, cs[k % 4]);
            g.restore();
        }
        kit::good(g, kit::Good::GiftBox, 240, 460, 240, pal::rose);
        g.star(240, 160, 50, 22, 5, pal::gold, pal::amber.darker(0.3), 4);
    });
    pack.png("mainAd/cross.png", 56, 56, [](Canvas& g) {
        g.circle(28, 28, 25, pal::rose, pal::white, 4);
        g.line(18, 18, 38, 38, 6, pal::white);
        g.line(38, 18, 18, 38, 6, pal::white);
    });
    pack.png("mainAd/newImg.png", 120, 120, [](Canvas& g) {
        // Shown until the new apps' tiles have come: a present on a lilac tile, as on the exit
        // panel.
        g.roundRect(4, 7, 112, 110, 22, pal::violet.darker(0.4));
        g.roundRectPath(4, 4, 112, 110, 22);
        g.gradientPath({0, 4}, {0, 114}, pal::lilac.lighter(0.2), pal::lilac.darker(0.1), pal::violet.darker(0.3), 3);
        g.radialGlow(60, 58, 50, pal::white.withAlpha(0.5), pal::white.withAlpha(0));
        kit::good(g, kit::Good::GiftBox, 60, 98, 68, pal::rose);
        g.sparkle(26, 30, 8, pal::white);
        g.sparkle(94, 40, 6, pal::white);
    });
    pack.png("mainAd/newAppImages.png", 136, 150, [](Canvas& g) {
        // Frame around the 120 px tile (which sits 8 px in, 15 px down) with a ribbon on top.
        g.roundRect(4, 19, 128, 128, 24, pal::white.withAlpha(0), pal::gold, 6);
        g.roundRect(28, 2, 80, 26, 13, pal::rose, pal::white, 2);
        g.text("NEW", 68, 15, 18, pal::white);
    });
    pack.png("mainAd/privacyBtn.png", 72, 72, [](Canvas& g) {
        g.button(36, 34, 30, pal::teal);
        g.polygon({{36, 14}, {52, 20}, {50, 40}, {36, 52}, {22, 40}, {20, 20}}, pal::white);
        g.caption("privacy", 64, 10);
    });
    pack.png("mainAd/modal.png", 520, 620, [](Canvas& g) {
        // The last argument leaves out the corner hearts. The shield and title take the upper part
        // instead.
        panelCard(g, 520, 620, pal::teal, false);
        // A shield with a heart beside the title.
        g.polygon({{120, 56}, {146, 64}, {144, 94}, {120, 110}, {96, 94}, {94, 64}}, pal::teal,
                  pal::teal.darker(0.4), 3);
        g.heart(120, 82, 26, pal::white);
        g.text("Privacy", 270, 80, 48, pal::teal.darker(0.3), pal::white, 6);
        const char* lines[] = {"We care about your", "privacy. Read how", "we look after it", "on our page."};
        // The limit of 4 has to match the number of strings in lines. They stand at y 170, 216,
        // 262 and 308, and the panel stays empty from there to the caption at 590.
        for (int i = 0; i < 4; ++i) g.text(lines[i], 260, 170 + i * 46, 30, pal::ink);
        g.caption("privacy panel", 590, 14);
    });
    pack.png("mainAd/link.png", 300, 54, [](Canvas& g) {
        g.roundRect(2, 2, 296, 50, 25, pal::white, pal::blue, 3);
        // The underline takes its length from the width that g.text returns, so it still fits when
        // the wording or the font changes.
        double w = g.text("Privacy Policy", 150, 27, 28, pal::blue);
        g.line(150 - w / 2, 42, 150 + w / 2, 42, 2, pal::blue);
    });
    pack.png("mainAd/btnOk.png", 160, 72, [](Canvas& g) {
        kit::pill(g, 4, 4, 152, 64, pal::teal);
        g.text("OK", 80, 34, 36, pal::white, pal::teal.darker(0.45), 5);
    });
}

// A choice button of the exit panels: a glossy pill with a round badge holding its sign.
void choiceButton(Canvas& g, Rgb c, const char* word, bool yes) {
    // The positions are fixed for a 160 x 80 canvas: the badge on the left around x 40, the word
    // centred at 102. A longer word would grow towards the badge.
    kit::pill(g, 6, 6, 148, 68, c);
    g.circle(40, 37, 23, c.darker(0.25), pal::white.withAlpha(0.9), 3);
    // The sign tells the two buttons apart without relying on their colour.
    if (yes) kit::tick(g, 40, 37, 30, c.darker(0.5));
    else kit::cross(g, 40, 37, 28, c.darker(0.5));
    g.text(word, 102, 38, 30, pal::white, c.darker(0.45), 5);
}

// Makes two versions of the panel with the same question, 520 x 420 and 560 x 760. Only the taller
// one has the ribbon and room for promoted apps, while the smaller one fills its middle with the
// sad heart.
void exitParts(Pack& pack) {
    pack.png("exitMenu/panel.png", 520, 420, [](Canvas& g) {
        panelCard(g, 520, 420);
        g.text("Leave the game?", 260, 100, 44, pal::rose, pal::white, 6);
        // A heart with a face, sorry to see the player go, between two smaller hearts.
        g.heart(260, 200, 110, pal::pink, pal::rose, 4);
        g.ellipse(236, 174, 22, 10, pal::white.withAlpha(0.45));
        g.circle(240, 196, 7, pal::ink);
        g.circle(280, 196, 7, pal::ink);
        // The glints sit 2 px right of and above the middle of each eye, on the same side in both,
        // so the eyes look in one direction.
        g.circle(242, 194, 2.2, pal::white);
        g.circle(282, 194, 2.2, pal::white);
        cairo_new_sub_path(g.cr());
        // The arc goes from just past pi to just short of 2 pi, over the top of the circle because
        // y points down. Its middle is at y 221 and its ends near 226, so the mouth turns down
        // into a frown.
        cairo_arc(g.cr(), 260, 232, 11, 3.14159 + 0.6, 2 * 3.14159 - 0.6);
        g.strokePath(3.5, pal::ink);
        g.circle(226, 214, 7, pal::rose.withAlpha(0.35));
        g.circle(294, 214, 7, pal::rose.withAlpha(0.35));
        g.heart(160, 214, 36, pal::pink.lighter(0.3), pal::rose, 2);
        g.heart(360, 214, 36, pal::pink.lighter(0.3), pal::rose, 2);
        g.caption("exit panel", 20, 12);
    });
    pack.png("exitMenu/panelPort.png", 560, 760, [](Canvas& g) {
        panelCard(g, 560, 760);
        g.text("Leave the game?", 280, 74, 44, pal::rose, pal::white, 6);
        // A ribbon over the promoted apps (which sit 230 to 430 px down).
        g.roundRect(120, 144, 320, 52, 26, pal::violet, pal::violet.darker(0.35), 3);
        g.text("More fun games", 280, 170, 28, pal::white, pal::violet.darker(0.4), 4);
        g.sparkle(100, 170, 12, pal::gold);
        g.sparkle(460, 170, 12, pal::gold);
        g.line(60, 600, 500, 600, 3, pal::rose.withAlpha(0.25));
        g.caption("exit panel", 20, 12);
    });
    pack.png("exitMenu/yes.png", 160, 80, [](Canvas& g) { choiceButton(g, pal::coral, "YES", true); });
    pack.png("exitMenu/no.png", 160, 80, [](Canvas& g) { choiceButton(g, pal::teal, "NO", false); });
    pack.png("exitMenu/rateus.png", 220, 72, [](Canvas& g) {
        kit::pill(g, 4, 4, 212, 62, pal::gold);
        g.circle(36, 34, 24, pal::white, pal::amber.darker(0.3), 3);
        g.star(36, 35, 17, 7.5, 5, pal::gold, pal::amber.darker(0.3), 2);
        g.text("Rate us", 132, 35, 28, pal::white, pal::amber.darker(0.4), 5);
    });
    pack.png("exitMenu/app.png", 200, 200, [](Canvas& g) {
        // Shown until a promoted app's tile has come: a wrapped present on a lilac tile.
        g.roundRect(10, 14, 180, 180, 36, pal::violet.darker(0.4));
        g.roundRectPath(10, 10, 180, 180, 36);
        g.gradientPath({0, 10}, {0, 190}, pal::lilac.lighter(0.2), pal::lilac.darker(0.1), pal::violet.darker(0.3), 5);
        g.radialGlow(100, 96, 80, pal::white.withAlpha(0.5), pal::white.withAlpha(0));
        kit::good(g, kit::Good::GiftBox, 100, 160, 110, pal::rose);
        g.sparkle(46, 50, 12, pal::white);
        g.sparkle(156, 64, 9, pal::white);
    });
}

}  // namespace

// The one function here that other files can call. The groups share nothing but the pack and write
// under separate folders (mainMenu, Selection, splash, mainAd and exitMenu), so none depends on
// another having run.
void makeFront(Pack& pack) {
    mainMenu(pack);
    hub(pack);
    splashParts(pack);
    promoPopupParts(pack);
    exitParts(pack);
}

}  // namespace assetgen
