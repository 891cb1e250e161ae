// The grown-up gate that stands before links out: a shade over the scene, the panel with a
// little padlock, the slot that shows the digits entered, the ten digit keys and the close
// button. The gate's texts (title, sum, digits entered) are labels drawn by the game.
#include "tools/assetgen/Pack.h"

#include <string>

namespace assetgen {

void makeGate(Pack& pack) {
    pack.png("gate/shade.png", 8, 8, [](Canvas& g) { g.clear(pal::black.withAlpha(0.62)); });

    pack.png("gate/panel.png", 580, 800, [](Canvas& g) {
        g.roundRect(6, 10, 568, 784, 44, pal::violet, pal::violet.darker(0.4), 6);
        g.roundRect(22, 26, 536, 752, 34, pal::cream, pal::lilac, 4);
        // A band for the title, with a padlock at its left end.
        g.roundRect(40, 40, 500, 76, 28, pal::lilac.lighter(0.45));
        double cx = 68, cy = 78;
        g.ring(cx, cy - 12, 14, 6, pal::silver.darker(0.35));
        g.roundRect(cx - 20, cy - 8, 40, 32, 8, pal::gold, pal::amber.darker(0.2), 3);
        g.circle(cx, cy + 6, 5, pal::ink);
        for (int i = 0; i < 5; ++i) g.sparkle(130 + i * 84, 770, 6, pal::gold);
    });

    pack.png("gate/slot.png", 240, 92, [](Canvas& g) {
        g.roundRect(4, 4, 232, 84, 22, pal::white, pal::violet, 4);
    });

    const Rgb keyColours[3] = {pal::sky, pal::mint, pal::peach};
    for (int digit = 0; digit <= 9; ++digit) {
        const Rgb c = keyColours[digit % 3];
        pack.png("gate/key_" + std::to_string(digit) + ".png", 104, 104, [&](Canvas& g) {
            g.button(52, 50, 46, c);
            g.text(std::to_string(digit), 52, 52, 58, pal::ink, pal::white, 3);
        });
    }

    pack.png("gate/close.png", 80, 80, [](Canvas& g) {
        g.button(40, 38, 34, pal::rose);
        g.line(26, 24, 54, 52, 8, pal::white);
        g.line(54, 24, 26, 52, 8, pal::white);
    });
}

}  // namespace assetgen
