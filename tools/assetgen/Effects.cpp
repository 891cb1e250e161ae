// Particle files and their textures: short sparkles and bursts with few particles, and the
// five pour streams. Sparkles add light (source alpha onto one); liquid and confetti blend
// normally.
#include "tools/assetgen/Formats.h"
#include "tools/assetgen/Pack.h"

#include <string>
#include <utility>
#include <vector>

namespace assetgen {

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// One effect's settings, written out by particleFile(). The defaults describe a short additive
// star burst, and makeEffects() sets only what differs, so a changed default reaches every effect
// that does not set that field itself.
struct Emitter {
    int maxParticles = 30;
    double duration = 0.2;
    // Rate times duration is the number of particles born: 150 x 0.2 gives 30, the same as
    // maxParticles, so the cap does not cut the burst. Keep the three in step when changing one.
    double emissionRate = 150;
    // The round bursts leave both angles alone; directed effects narrow the variance, to 35 for
    // the podium fountain and 6 for a pour stream.
    double angle = 90, angleVariance = 180;
    double speed = 120, speedVariance = 40;
    double gravityX = 0, gravityY = 0;
    double life = 0.6, lifeVariance = 0.2;
    double startSize = 24, startSizeVariance = 8, endSize = 4, endSizeVariance = 2;
    double endSpin = 0, endSpinVariance = 0;
    // Colours are red, green, blue, alpha from 0 to 1. The default end colour has alpha 0, so a
    // particle fades out over its life instead of vanishing at once.
    double startColor[4] = {1, 1, 1, 1};
    double startColorVariance[4] = {0, 0, 0, 0};
    double endColor[4] = {1, 1, 1, 0};
    double sourceX = 0, sourceY = 0, varX = 0, varY = 0;
    std::string texture = "star.png";
    // Picks the blend destination only; the source factor is srcAlpha either way.
    bool additive = true;
};

// Turns the settings into a whole plist text. startSpin is fixed at 0 and has no field in Emitter,
// so any turning comes from endSpin and its variance.
std::string particleFile(const Emitter& e) {
    // Taking the array by reference to exactly four doubles makes a colour of another length fail
    // to compile.
    auto colour = [](const double (&c)[4]) { return plist::reals({c[0], c[1], c[2], c[3]}); };
    Entries entries = {
        {"format", plist::str("sparkle-particles")},
        {"version", plist::integer(1)},
        {"maxParticles", plist::integer(e.maxParticles)},
        {"duration", plist::real(e.duration)},
        {"emissionRate", plist::real(e.emissionRate)},
        {"angle", plist::real(e.angle)},
        {"angleVariance", plist::real(e.angleVariance)},
        {"speed", plist::real(e.speed)},
        {"speedVariance", plist::real(e.speedVariance)},
        {"gravity", plist::reals({e.gravityX, e.gravityY})},
        {"life", plist::real(e.life)},
        {"lifeVariance", plist::real(e.lifeVariance)},
        {"startSize", plist::real(e.startSize)},
        {"startSizeVariance", plist::real(e.startSizeVariance)},
        {"endSize", plist::real(e.endSize)},
        {"endSizeVariance", plist::real(e.endSizeVariance)},
        {"startSpin", plist::real(0)},
        {"endSpin", plist::real(e.endSpin)},
        {"endSpinVariance", plist::real(e.endSpinVariance)},
        {"startColor", colour(e.startColor)},
        {"startColorVariance", colour(e.startColorVariance)},
        {"endColor", colour(e.endColor)},
        {"sourcePosition", plist::reals({e.sourceX, e.sourceY})},
        {"positionVariance", plist::reals({e.varX, e.varY})},
        {"texture", plist::str(e.texture)},
        {"blendSource", plist::str("srcAlpha")},
        {"blendDestination", plist::str(e.additive ? "one" : "oneMinusSrcAlpha")},
    };
    return plist::document(entries);
}

// A built-in array cannot be assigned from a list once the Emitter exists, so the four channels
// are copied one by one.
void setColour(double (&dst)[4], double r, double g, double b, double a) {
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
    dst[3] = a;
}

// The glow is drawn first so that the star lies on top of it. Both are white, which leaves the
// tint to the colours in the particle file.
void starTexture(Pack& pack, const std::string& name) {
    pack.png(name, 32, 32, [](Canvas& g) {
        g.radialGlow(16, 16, 16, pal::white.withAlpha(0.6), pal::white.withAlpha(0));
        g.star(16, 16, 15, 5, 5, pal::white);
    });
}

// A plain white glow that runs out to transparent, without a star, for round drops and dots.
void dotTexture(Pack& pack, const std::string& name) {
    pack.png(name, 32, 32, [](Canvas& g) { g.radialGlow(16, 16, 16, pal::white, pal::white.withAlpha(0)); });
}

}  // namespace

void makeEffects(Pack& pack) {
    // Textures beside the files that use them (file names resolve in the file's folder).
    starTexture(pack, "Partical_Plist/star.png");
    dotTexture(pack, "Partical_Plist/dot.png");
    starTexture(pack, "particles/star.png");
    dotTexture(pack, "particles/dot.png");
    starTexture(pack, "Adloading/star.png");

    {  // Completion sparkle at each coin: a gold burst.
        Emitter e;
        e.maxParticles = 40;
        e.duration = 0.25;
        e.emissionRate = 160;
        e.speed = 160;
        e.speedVariance = 60;
        e.startSize = 28;
        e.endSize = 6;
        e.endSpin = 180;
        e.endSpinVariance = 90;
        setColour(e.startColor, 1, 0.85, 0.3, 1);
        setColour(e.startColorVariance, 0, 0.1, 0.2, 0);
        setColour(e.endColor, 1, 0.6, 0.2, 0);
        pack.file("Partical_Plist/Untitled 1.plist", particleFile(e));
    }
    {  // Touch sparkle: a small pink-white puff under the finger.
        Emitter e;
        e.maxParticles = 18;
        e.duration = 0.12;
        e.emissionRate = 150;
        e.speed = 90;
        e.speedVariance = 40;
        e.life = 0.4;
        e.lifeVariance = 0.15;
        e.startSize = 20;
        e.startSizeVariance = 6;
        setColour(e.startColor, 1, 0.75, 0.9, 1);
        setColour(e.startColorVariance, 0, 0.2, 0.1, 0);
        setColour(e.endColor, 1, 1, 1, 0);
        pack.file("Partical_Plist/Untitled 2.plist", particleFile(e));
    }
    {  // Popup sparkle: confetti falling over the middle of the screen.
        Emitter e;
        e.maxParticles = 70;
        e.duration = 0.5;
        e.emissionRate = 140;
        e.angle = 90;
        e.angleVariance = 60;
        e.speed = 180;
        e.speedVariance = 60;
        e.gravityY = -300;
        e.life = 1.2;
        e.lifeVariance = 0.3;
        e.startSize = 18;
        e.startSizeVariance = 6;
        e.endSize = 10;
        e.endSpin = 360;
        e.endSpinVariance = 180;
        setColour(e.startColor, 0.8, 0.6, 0.8, 1);
        setColour(e.startColorVariance, 0.2, 0.4, 0.2, 0);
        setColour(e.endColor, 1, 0.8, 0.9, 0);
        e.sourceX = 320;
        e.sourceY = 500;
        e.varX = 200;
        e.varY = 60;
        e.additive = false;
        pack.file("Partical_Plist/Untitled 3.plist", particleFile(e));
    }
    // Pour streams 1 to 5: liquid falling from the bottle's mouth. The four into the tube
    // (emitted 40 points above its open top, their source moved over its middle) are thrown
    // down fast against an upward pull, so each drop slows to a stop 455 to 575 points down,
    // in the tube's lower half, swelling as it goes: the drops crowd where they stop and the
    // tube fills with the colour being poured, drifting back up a little like bubbles before
    // they fade. The bowl's stream simply falls.
    const double liquids[5][3] = {{1, 0.62, 0.77}, {0.56, 0.83, 0.96}, {0.56, 0.88, 0.75},
                                  {1, 0.79, 0.24}, {0.76, 0.64, 0.94}};
    for (int n = 1; n <= 5; ++n) {
        Emitter e;
        e.duration = -1;
        e.emissionRate = 70;
        e.angle = 270;
        e.varX = 4;
        if (n < 5) {
            e.maxParticles = 100;  // 56 a second living up to 1.75 s
            e.emissionRate = 56;
            e.angleVariance = 2.4;
            e.sourceX = 14;  // over the tube's middle, at 316 across
            e.speed = 680;
            e.speedVariance = 40;
            e.gravityY = 450;
            e.life = 1.65;
            e.lifeVariance = 0.1;
            e.startSize = 14;
            e.startSizeVariance = 2;
            e.endSize = 42;
            e.endSizeVariance = 4;
        } else {
            e.maxParticles = 60;
            e.angleVariance = 6;
            e.speed = 60;
            e.speedVariance = 15;
            e.gravityY = -500;
            e.life = 0.7;
            e.lifeVariance = 0.05;
            e.startSize = 16;
            e.startSizeVariance = 3;
            e.endSize = 10;
            e.endSizeVariance = 2;
        }
        setColour(e.startColor, liquids[n - 1][0], liquids[n - 1][1], liquids[n - 1][2], 1);
        // In the tube the colour deepens a little as it gathers, so a pale one still shows
        // against the glass and the wall.
        double deepen = n < 5 ? 0.85 : 1;
        setColour(e.endColor, liquids[n - 1][0] * deepen, liquids[n - 1][1] * deepen, liquids[n - 1][2] * deepen,
                  n < 5 ? 0.9 : 0.7);
        e.texture = "dot.png";
        e.additive = false;
        pack.file("Partical_Plist/p" + std::to_string(n) + ".plist", particleFile(e));
    }
    {  // Texture sparkle: a faint twinkle round the middle of the screen.
        Emitter e;
        e.maxParticles = 20;
        e.duration = 0.4;
        e.emissionRate = 50;
        e.speed = 30;
        e.speedVariance = 10;
        e.life = 0.8;
        e.startSize = 20;
        e.startSizeVariance = 5;
        e.endSize = 10;
        e.endSizeVariance = 0;
        e.sourceX = 320;
        e.sourceY = 480;
        e.varX = 160;
        e.varY = 160;
        setColour(e.startColor, 1, 1, 0.85, 0.9);
        e.texture = "particle_texture.png";
        pack.file("particle_texture.plist", particleFile(e));
    }
    {  // Splash: a fountain of sparkles from the podium.
        Emitter e;
        e.maxParticles = 50;
        e.duration = 0.5;
        e.emissionRate = 100;
        e.angleVariance = 35;
        e.speed = 260;
        e.speedVariance = 60;
        e.gravityY = -350;
        e.life = 1.0;
        e.lifeVariance = 0.3;
        e.varX = 60;
        setColour(e.startColor, 0.6, 0.95, 0.8, 1);
        setColour(e.startColorVariance, 0.2, 0.05, 0.2, 0);
        setColour(e.endColor, 1, 1, 0.7, 0);
        pack.file("particles/onPodium.plist", particleFile(e));
    }
    {  // Splash: a round burst of candy-coloured dots.
        Emitter e;
        e.maxParticles = 45;
        e.duration = 0.2;
        e.emissionRate = 220;
        e.speed = 220;
        e.speedVariance = 80;
        e.gravityY = -200;
        e.life = 0.9;
        e.lifeVariance = 0.3;
        e.startSize = 22;
        e.startSizeVariance = 6;
        e.endSize = 12;
        setColour(e.startColor, 0.9, 0.5, 0.7, 1);
        setColour(e.startColorVariance, 0.1, 0.4, 0.3, 0);
        setColour(e.endColor, 1, 0.8, 0.9, 0);
        e.texture = "dot.png";
        e.additive = false;
        pack.file("particles/candy_0.plist", particleFile(e));
    }
    {  // Ad-loading title: a gentle endless twinkle round the title.
        Emitter e;
        e.maxParticles = 24;
        e.duration = -1;
        e.emissionRate = 18;
        e.speed = 15;
        e.speedVariance = 10;
        e.life = 1.2;
        e.lifeVariance = 0.4;
        e.startSize = 22;
        e.startSizeVariance = 8;
        e.endSize = 2;
        e.varX = 220;
        e.varY = 60;
        setColour(e.startColor, 1, 0.9, 0.5, 1);
        setColour(e.endColor, 1, 1, 1, 0);
        pack.file("Adloading/title.plist", particleFile(e));
    }
}

}  // namespace assetgen
