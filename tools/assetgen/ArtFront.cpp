// Front screens: splash logo parts, main menu, activity hub, and the pictures of the
// promotion popup and exit panels that the timeline files place.
#include "tools/assetgen/ArtKit.h"
#include "tools/assetgen/Pack.h"

#include <cmath>
#include <string>

namespace assetgen {

namespace {

// Girl on the main menu: 400 x 728, her eyes at (179, 137) so that the sprite at
// (194, 374) puts them at (173, 601) where the blinking eyelids go.
constexpr double kMenuGirlH = 709.3;
constexpr double kMenuGirlCx = 179;
constexpr double kMenuGirlFeet = 720;

void sky(Canvas& g, Rgb top, Rgb bottom) { g.verticalGradient(0, 0, g.w(), g.h(), top, bottom); }

void cloud(Canvas& g, double x, double y, double s) {
    g.ellipse(x, y, s, s * 0.5, pal::white.withAlpha(0.9));
    g.ellipse(x - s * 0.6, y + s * 0.15, s * 0.6, s * 0.35, pal::white.withAlpha(0.9));
    g.ellipse(x + s * 0.6, y + s * 0.15, s * 0.6, s * 0.35, pal::white.withAlpha(0.9));
}

void mainMenu(Pack& pack) {
    pack.png("mainMenu/bg.png", 640, 960, [](Canvas& g) {
        sky(g, pal::sky, pal::pink.lighter(0.4));
        cloud(g, 130, 150, 70);
        cloud(g, 520, 250, 55);
        g.circle(560, 110, 50, pal::gold.lighter(0.3));
        // Shop front behind the characters.
        g.rect(60, 380, 520, 360, pal::cream);
        g.polygon({{40, 390}, {600, 390}, {560, 320}, {80, 320}}, pal::rose, pal::rose.darker(0.3), 3);
        for (int i = 0; i < 7; ++i)
            g.polygon({{80.0 + i * 70, 390}, {115.0 + i * 70, 390}, {110.0 + i * 70, 430}, {85.0 + i * 70, 430}},
                      (i % 2) ? pal::white : pal::pink);
        g.roundRect(380, 460, 160, 150, 12, pal::sky.lighter(0.4), pal::wood, 6);
        g.gem(460, 530, 60, pal::lilac);
        g.rect(0, 740, 640, 220, pal::mint.darker(0.1));
        g.verticalGradient(0, 740, 640, 220, pal::mint, pal::teal.lighter(0.3));
        for (int i = 0; i < 9; ++i) g.circle(30 + i * 75, 760 + (i % 3) * 50, 9, pal::pink);
        g.caption("main menu", 945, 12);
    });
    // Artwork 1: a jewelry stand that slides in from the right.
    pack.png("mainMenu/1.png", 230, 400, [](Canvas& g) {
        g.rect(100, 110, 30, 250, pal::wood);
        g.roundRect(30, 340, 170, 40, 12, pal::brown, pal::brown.darker(0.3), 3);
        g.ellipse(115, 110, 80, 26, pal::rose, pal::rose.darker(0.3), 3);
        for (int i = 0; i < 3; ++i) {
            double y = 150 + i * 60;
            cairo_new_sub_path(g.cr());
            cairo_arc(g.cr(), 115, y, 60 - i * 8, 0.2, 2.94);
            cairo_set_source_rgba(g.cr(), pal::gold.r, pal::gold.g, pal::gold.b, 1);
            cairo_set_line_width(g.cr(), 5);
            cairo_stroke(g.cr());
            g.gem(115, y + 60 - i * 8, 26, i == 0 ? pal::rose : i == 1 ? pal::teal : pal::violet);
        }
        g.caption("artwork 1", 388, 13);
    });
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
        // A small jewelry chest spilling gems.
        g.roundRect(20, 50, 180, 80, 10, pal::brown, pal::brown.darker(0.4), 3);
        g.polygon({{20, 55}, {200, 55}, {185, 15}, {35, 15}}, pal::wood, pal::brown.darker(0.4), 3);
        g.rect(100, 60, 20, 24, pal::gold);
        g.gem(60, 40, 30, pal::rose);
        g.gem(160, 40, 30, pal::teal);
        g.caption("artwork 4", 112, 12);
    });
    pack.png("mainMenu/eye.png", 110, 34, [](Canvas& g) {
        // Closed lids over the menu girl's eyes (they sit 70 px apart).
        double r = kMenuGirlH * 0.13 * 0.12 + 3;
        for (double x : {20.0, 90.0}) kit::eyelid(g, x, 17, r);
    });
    pack.png("mainMenu/play_btn.png", 200, 200, [](Canvas& g) {
        g.button(100, 96, 88, pal::rose);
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
            for (int s = 0; s < 5; ++s) {
                double a = (s * 72 + f * 18) * 3.14159 / 180;
                double size = 10 + ((s + f) % 3) * 5;
                g.sparkle(190 + 170 * std::cos(a), 105 + 85 * std::sin(a), size, pal::gold);
            }
            g.caption("title " + std::to_string(f), 205, 11);
        });
    }
}

void hub(Pack& pack) {
    pack.png("Selection/bg.png", 1280, 960, [](Canvas& g) {
        sky(g, pal::sky, pal::cream);
        cloud(g, 200, 120, 60);
        cloud(g, 700, 90, 50);
        cloud(g, 1100, 140, 65);
        g.rect(0, 620, 1280, 340, pal::mint);
        // A winding path linking the seven activities.
        g.polyline({{158, 344}, {486, 406}, {822, 406}, {1142, 354}, {1006, 760}, {576, 788}, {232, 752}},
                   40, pal::peach);
        g.polyline({{158, 344}, {486, 406}, {822, 406}, {1142, 354}, {1006, 760}, {576, 788}, {232, 752}},
                   6, pal::white.withAlpha(0.7));
        for (int i = 0; i < 16; ++i) g.circle(40 + i * 80, 600 + (i % 2) * 14, 26, pal::teal.lighter(0.3));
        // In the middle of the left screen: the picture is two screens wide.
        g.caption("activity hub", 940, 14, 320);
    });
    struct Btn {
        const char* label;
        Rgb colour;
    };
    const Btn btns[7] = {{"1 shop", pal::coral},    {"2 making", pal::amber}, {"3 machine", pal::teal},
                         {"4 pouring", pal::blue},  {"5 coin slot", pal::violet},
                         {"6 mirror", pal::rose},   {"7 dress-up", pal::pink}};
    for (int i = 0; i < 7; ++i) {
        pack.png("Selection/Btns/" + std::to_string(i + 1) + ".png", 220, 220, [&](Canvas& g) {
            Rgb c = btns[i].colour;
            g.roundRect(8, 8, 204, 204, 40, c, c.darker(0.4), 6);
            g.roundRect(24, 24, 172, 140, 26, pal::cream);
            switch (i) {
            case 0:  // design book
                g.roundRect(50, 50, 120, 90, 8, pal::rose, pal::ink, 3);
                g.line(110, 50, 110, 140, 3, pal::ink);
                g.gem(80, 95, 34, pal::teal);
                break;
            case 1:  // heart mould
                g.heart(110, 98, 100, pal::coral, pal::ink, 3);
                break;
            case 2:  // machine with two buttons
                g.roundRect(55, 45, 110, 105, 12, pal::silver, pal::ink, 3);
                g.circle(85, 75, 15, pal::rose);
                g.circle(135, 75, 15, pal::teal);
                break;
            case 3:  // bottle
                g.bottle(110, 95, 60, 120, pal::blue.lighter(0.3));
                break;
            case 4:  // coin slot
                g.roundRect(55, 45, 110, 105, 12, pal::lilac, pal::ink, 3);
                g.rect(95, 65, 30, 8, pal::ink);
                g.coin(110, 115, 22, 1.0);
                break;
            case 5:  // mirror
                g.ellipse(110, 94, 48, 62, pal::gold, pal::ink, 3);
                g.ellipse(110, 94, 38, 52, pal::sky.lighter(0.4));
                break;
            default:  // dress
                g.polygon({{95, 40}, {125, 40}, {120, 80}, {160, 150}, {60, 150}, {100, 80}}, pal::white,
                          pal::ink, 3);
            }
            g.text(btns[i].label, 110, 188, 24, pal::white, c.darker(0.45), 4);
        });
    }
}

void splashParts(Pack& pack) {
    pack.png("splash/bg.png", 640, 960, [](Canvas& g) {
        g.verticalGradient(0, 0, 640, 960, pal::cream, pal::mint.lighter(0.3));
        g.radialGlow(320, 480, 360, pal::white, pal::white.withAlpha(0));
    });
    pack.png("splash/leaf.png", 260, 260, [](Canvas& g) {
        // A fern frond: a stem with leaflets.
        g.circle(130, 130, 120, pal::mint.lighter(0.4), pal::teal, 6);
        g.line(130, 225, 130, 40, 7, pal::teal.darker(0.3));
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

void promoPopupParts(Pack& pack) {
    pack.png("mainAd/ad.png", 480, 640, [](Canvas& g) {
        g.roundRect(4, 4, 472, 632, 30, pal::lilac, pal::violet, 6);
        g.text("promotion", 240, 320, 44, pal::white, pal::violet, 5);
    });
    pack.png("mainAd/cross.png", 56, 56, [](Canvas& g) {
        g.circle(28, 28, 25, pal::rose, pal::white, 4);
        g.line(18, 18, 38, 38, 6, pal::white);
        g.line(38, 18, 18, 38, 6, pal::white);
    });
    pack.png("mainAd/newImg.png", 120, 120, [](Canvas& g) {
        g.roundRect(4, 4, 112, 112, 22, pal::sky, pal::blue, 3);
        g.text("apps", 60, 60, 28, pal::white);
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
        g.roundRect(6, 6, 508, 608, 40, pal::cream, pal::teal, 7);
        g.text("Privacy", 260, 80, 48, pal::teal.darker(0.3));
        const char* lines[] = {"We care about your", "privacy. Read how", "we look after it", "on our page."};
        for (int i = 0; i < 4; ++i) g.text(lines[i], 260, 170 + i * 46, 30, pal::ink);
        g.caption("privacy panel", 590, 14);
    });
    pack.png("mainAd/link.png", 300, 54, [](Canvas& g) {
        g.roundRect(2, 2, 296, 50, 25, pal::white, pal::blue, 3);
        double w = g.text("Privacy Policy", 150, 27, 28, pal::blue);
        g.line(150 - w / 2, 42, 150 + w / 2, 42, 2, pal::blue);
    });
    pack.png("mainAd/btnOk.png", 160, 72, [](Canvas& g) {
        g.roundRect(4, 4, 152, 64, 32, pal::teal, pal::teal.darker(0.4), 4);
        g.text("OK", 80, 36, 36, pal::white);
    });
}

void exitParts(Pack& pack) {
    pack.png("exitMenu/panel.png", 520, 420, [](Canvas& g) {
        g.roundRect(6, 6, 508, 408, 40, pal::cream, pal::rose, 7);
        g.text("Leave the game?", 260, 110, 44, pal::rose, pal::white, 5);
        g.heart(260, 200, 60, pal::pink);
        g.caption("exit panel", 20, 12);
    });
    pack.png("exitMenu/panelPort.png", 560, 760, [](Canvas& g) {
        g.roundRect(6, 6, 548, 748, 40, pal::cream, pal::rose, 7);
        g.text("Leave the game?", 280, 70, 44, pal::rose, pal::white, 5);
        g.text("More fun games", 280, 170, 30, pal::violet);
        g.caption("exit panel", 20, 12);
    });
    pack.png("exitMenu/yes.png", 160, 80, [](Canvas& g) {
        g.roundRect(4, 4, 152, 72, 30, pal::coral, pal::coral.darker(0.4), 4);
        g.text("YES", 80, 40, 36, pal::white);
    });
    pack.png("exitMenu/no.png", 160, 80, [](Canvas& g) {
        g.roundRect(4, 4, 152, 72, 30, pal::teal, pal::teal.darker(0.4), 4);
        g.text("NO", 80, 40, 36, pal::white);
    });
    pack.png("exitMenu/rateus.png", 220, 72, [](Canvas& g) {
        g.roundRect(4, 4, 212, 64, 30, pal::gold, pal::amber.darker(0.3), 4);
        for (int i = 0; i < 3; ++i) g.star(30 + i * 20, 36, 9, 4, 5, pal::white);
        g.text("Rate us", 140, 36, 28, pal::white);
    });
    pack.png("exitMenu/app.png", 200, 200, [](Canvas& g) {
        g.roundRect(10, 10, 180, 180, 36, pal::silver, pal::ink.withAlpha(0.5), 4);
        g.text("app", 100, 100, 40, pal::ink.withAlpha(0.6));
    });
}

}  // namespace

void makeFront(Pack& pack) {
    mainMenu(pack);
    hub(pack);
    splashParts(pack);
    promoPopupParts(pack);
    exitParts(pack);
}

}  // namespace assetgen
