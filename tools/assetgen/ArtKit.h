// The pieces every scene's pictures are built from, so that people, rooms and machines look
// alike across the game: faces and figures, walls, floors, windows, shelves with goods,
// lamps and plants, and machine parts (panels, dials, lights, gears, grilles).
// All coordinates are cairo's (y down) in the picture being drawn.
#pragma once

#include "tools/assetgen/Canvas.h"

#include <vector>

namespace assetgen::kit {

// The outline every figure and object is drawn with.
Rgb outline(double alpha = 0.8);

// --- Light and depth ------------------------------------------------------------------------

// A soft shadow on the floor under an object.
void shadow(Canvas& g, double cx, double cy, double rx, double ry, double alpha = 0.2);
// Warm light falling on a wall or floor.
void lightPool(Canvas& g, double cx, double cy, double r, double alpha = 0.35);
// Darkens the picture's edges a little, so the middle reads as lit.
void vignette(Canvas& g, double strength = 0.18);

// --- Rooms ----------------------------------------------------------------------------------

enum class Paper { Plain, Stripes, Dots, Diamonds, Hearts };

// A wall from y = top to y = bottom across the picture, lighter at the top, with a pattern.
void wall(Canvas& g, double top, double bottom, Rgb colour, Paper paper);
// Wooden floor boards from y = top to the picture's bottom, the joints fanning towards the
// viewer; a skirting board and a shadow line where it meets the wall.
void floorBoards(Canvas& g, double top, Rgb wood);
// A checked tile floor, the same way.
void floorTiles(Canvas& g, double top, Rgb a, Rgb b);
// A window with sky, a cloud, a sill and tied curtains; light falls from it.
void window(Canvas& g, double x, double y, double w, double h, Rgb curtain);
// A picture in a frame on the wall (a tiny landscape or a heart).
void wallPicture(Canvas& g, double x, double y, double w, double h, Rgb frame, bool heart);
// A round wall clock.
void wallClock(Canvas& g, double cx, double cy, double r);
// A lamp hanging from the ceiling on a cord, with the light it gives.
void pendantLamp(Canvas& g, double cx, double cordTop, double cordLength, double size, Rgb shade);
// A plant in a pot, standing on baseY.
void pottedPlant(Canvas& g, double cx, double baseY, double size, Rgb pot);

// A round rug on the floor, seen at a slant.
void rug(Canvas& g, double cx, double cy, double rx, double ry, Rgb colour);
// A valance of gathered cloth across the top of the picture, hanging to y = depth.
void valance(Canvas& g, double depth, Rgb colour);
// A long curtain hanging from top to bottom at the picture's left (side -1) or right (+1)
// edge, gathered by a tie at tieY.
void drape(Canvas& g, double side, double top, double bottom, double width, double tieY, Rgb colour);
// A string of little glowing bulbs between two points.
void fairyLights(Canvas& g, double x1, double y1, double x2, double y2, double sag, int bulbs);
// A glass display case: a wooden frame, velvet inside with rings and necklaces, glass shine.
void displayCase(Canvas& g, double x, double y, double w, double h, Rgb velvet);

// --- Outdoors -------------------------------------------------------------------------------

void sun(Canvas& g, double cx, double cy, double r);
void cloud(Canvas& g, double cx, double cy, double size);
// Rolling hills across the picture from y = top (their highest) down to the bottom.
void hills(Canvas& g, double top, double height, Rgb colour, int seed);
// A round tree standing on baseY.
void tree(Canvas& g, double cx, double baseY, double size, Rgb leaves);
// A few flowers in the grass around (cx, cy).
void flowers(Canvas& g, double cx, double cy, double spread, int count, int seed);

// What stands on shelves and counters; each stands on baseY, size is its height.
enum class Good { Jar, GiftBox, RingStand, Bust, Vase, Books, Bottle, GemDish, Mirror };
void good(Canvas& g, Good kind, double cx, double baseY, double size, Rgb colour);
// A wall shelf (board and two brackets) with goods on it, spread evenly.
struct Stock {
    Good kind;
    Rgb colour;
    double size;
};
void shelf(Canvas& g, double x, double y, double w, Rgb wood, const std::vector<Stock>& goods);

// --- Machines -------------------------------------------------------------------------------

// A machine's body: rounded, shaded from a lit top left, with an outline, rim and screws.
void machineBody(Canvas& g, double x, double y, double w, double h, double r, Rgb colour);
// A recessed panel on a machine.
void inset(Canvas& g, double x, double y, double w, double h, double r, Rgb colour);
// A round gauge with ticks, coloured zones and a needle at needleDeg (0 = straight up).
void dial(Canvas& g, double cx, double cy, double r, double needleDeg, Rgb rim);
// A signal light: glowing when lit, dull glass when not.
void lamp(Canvas& g, double cx, double cy, double r, Rgb colour, bool lit = true);
// A cog wheel.
void gear(Canvas& g, double cx, double cy, double r, int teeth, Rgb colour, double turnDeg = 0);
// Air slots.
void grille(Canvas& g, double x, double y, double w, double h, int slots, Rgb colour);
// A bent metal pipe through the points, with a shine along it.
void pipe(Canvas& g, const std::vector<Pt>& pts, double width, Rgb colour);
// A screw head.
void screw(Canvas& g, double cx, double cy, double r);

// --- People ---------------------------------------------------------------------------------

enum class Hair { Long, Bun, Pigtails, Bob };

struct Look {
    Rgb skin = pal::skin;
    Rgb hair = pal::hair;
    Hair style = Hair::Long;
    bool eyesOpen = true;
    bool talking = false;
    // Eyes in head radii: their distance from the middle and their size; they sit 0.12
    // radius below the head's centre, where the blinking lids are placed.
    double eyeDx = 0.38, eyeR = 0.12;
};

// The eyes' height for a head centred at cy with radius r.
inline double eyeLevel(double cy, double r) {
    return cy + r * 0.12;
}
// Hair that falls behind the head and body: draw it before the body.
void hairBack(Canvas& g, double cx, double cy, double r, const Look& look);
// The face with its fringe and the hair round it: draw it after the body.
void head(Canvas& g, double cx, double cy, double r, const Look& look);
// Closed eyelids (skin with a lashed line), centred at (cx, cy), for a blinking picture.
void eyelid(Canvas& g, double cx, double cy, double radius, Rgb skin = pal::skin);
// An arm from the shoulder through the elbow to a hand; the sleeve covers the part of the
// arm nearest the shoulder (sleeveShare 0 to 1).
void arm(Canvas& g, Pt shoulder, Pt elbow, Pt hand, double width, Rgb skin, Rgb sleeve, double sleeveShare);
// A small mitten hand with a thumb, at (cx, cy), turned by angleDeg.
void hand(Canvas& g, double cx, double cy, double r, Rgb skin, double angleDeg);

// A girl in a dress, standing on feetY; height is from the hair's top to the soles. Her
// head radius is 0.13 of it, its centre 1.25 radii below the top, the waist 0.2 of the
// height under the neck.
struct Girl {
    Girl(double x, double feet, double h, Rgb dressColour, bool withVeil = false)
        : cx(x), feetY(feet), height(h), dress(dressColour), veil(withVeil) {}
    double cx, feetY, height;
    Rgb dress;
    bool veil;
    bool bouquet = false;  // flowers held in front
    bool cheer = false;    // both arms up
    // Raises the soles and the hem by this much, the head and the waist staying where they
    // are: a shorter skirt, for a girl who must stand clear of what is in front of her.
    double legsUp = 0;
    Look look;
};
void girl(Canvas& g, const Girl& who);
// A round bunch of flowers with leaves and a ribbon, centred at (cx, cy), s across.
void bouquet(Canvas& g, double cx, double cy, double s);

// A person seen from the waist up behind a counter whose top edge is at counterY: head,
// shoulders and both arms with the hands resting on the counter.
struct Bust {
    Bust(double x, double headY, double radius, double counter, Rgb topColour)
        : cx(x), headCy(headY), headR(radius), counterY(counter), top(topColour) {}
    double cx, headCy, headR, counterY;
    Rgb top;                   // blouse or dress
    Rgb trim = pal::white;     // collar
    Rgb apron = {0, 0, 0, 0};  // an apron over the top when not transparent
    Look look;
};
void bust(Canvas& g, const Bust& who);

// --- Buttons and icons ----------------------------------------------------------------------

// A glossy pill-shaped button face filling the box: a darker lip under it, a shine on top.
void pill(Canvas& g, double x, double y, double w, double h, Rgb colour);
// A white tick and a white cross, s across, centred at (cx, cy), with a soft dark edge.
void tick(Canvas& g, double cx, double cy, double s, Rgb edge);
void cross(Canvas& g, double cx, double cy, double s, Rgb edge);
// The tile of one of the maker's other apps (0 Cake Party, 1 Pet Salon, 2 Star Dance,
// 3 Sweet Farm): its own colour, a picture of what it is about and its name on a ribbon,
// in the size x size square at (x, y).
void appTile(Canvas& g, int which, double x, double y, double size);

}  // namespace assetgen::kit
