// Checks the generated asset pack in the build tree ($SPARKLE_BUILD/assets): it holds
// exactly the manifest, every file is a valid file of its kind, the timeline files carry
// the nodes and animations the game looks up with their panels out of sight at rest, and
// generating again gives the same bytes.
#include <gtest/gtest.h>
#include <jansson.h>
#include <png.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// SPARKLE_BUILD picks the build tree; without it the working directory is used. The pack is read
// from assets below this folder and the promotion pictures from promo-images beside it.
fs::path buildDir() {
    const char* b = std::getenv("SPARKLE_BUILD");
    return b ? fs::path(b) : fs::path(".");
}
fs::path assetRoot() { return buildDir() / "assets"; }

// Names are relative to the asset root, and a line is kept exactly as read, so a trailing space
// becomes part of the name. A list that cannot be opened gives an empty vector; the size check in
// ManifestIsSortedAndUnique then fails, while loops over the names have nothing to do.
std::vector<std::string> manifest() {
    std::vector<std::string> names;
    std::ifstream f(ASSETGEN_MANIFEST);
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        names.push_back(line);
    }
    return names;
}

// The extension includes its dot, as in ".png", and the comparison is case-sensitive. The order of
// the manifest is kept.
std::vector<std::string> manifestWith(const std::string& ext) {
    std::vector<std::string> out;
    for (const auto& n : manifest())
        if (fs::path(n).extension() == ext) out.push_back(n);
    return out;
}

// Paths come back relative to root with forward slashes, so they compare directly with manifest
// lines. A root that does not exist gives an empty set instead of an exception from the iterator,
// so the caller can report the listed files as missing one by one.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).generic_string());
    return out;
}

// Binary mode keeps the bytes unchanged for the comparisons and the MP3 scan. A file that cannot
// be opened reads as an empty string, so callers that need content check the size themselves.
std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A decoded picture, four bytes a pixel in rows from the top down. The accessors do no range
// check, so ok, or a size known to be large enough, has to be tested before a pixel is read.
struct Image {
    bool ok = false;
    unsigned w = 0, h = 0;
    std::vector<unsigned char> rgba;
    // With w = 10, pixel (2, 1) starts at byte (1 * 10 + 2) * 4 = 48, and its alpha is byte 51.
    unsigned char alpha(unsigned x, unsigned y) const { return rgba[(y * w + x) * 4 + 3]; }
    const unsigned char* px(unsigned x, unsigned y) const { return &rgba[(y * w + x) * 4]; }
};

// Uses libpng's simplified read in two steps: begin reads the header, finish reads the pixels.
// When begin fails, the returned image has ok false and size 0 x 0.
Image decodePng(const fs::path& file) {
    Image img;
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&p, file.c_str())) return img;
    // The format must be set between the two steps. It makes libpng convert whatever the file
    // holds to 8-bit RGBA, and PNG_IMAGE_SIZE on the next line computes the buffer size from it.
    p.format = PNG_FORMAT_RGBA;
    img.rgba.resize(PNG_IMAGE_SIZE(p));
    img.w = p.width;
    img.h = p.height;
    // A row stride of 0 means tightly packed rows, which the index arithmetic in Image relies on.
    img.ok = png_image_finish_read(&p, nullptr, img.rgba.data(), 0, nullptr) != 0;
    png_image_free(&p);
    return img;
}

// Size of an image of the pack, or 0 x 0 when it does not decode.
std::pair<unsigned, unsigned> pngSize(const std::string& rel) {
    Image i = decodePng(assetRoot() / rel);
    return {i.w, i.h};
}

TEST(AssetPack, ManifestIsSortedAndUnique) {
    auto names = manifest();
    // The lower bound also catches a manifest that was not found or was cut short, which would
    // leave the loops of the other tests with little or nothing to check.
    ASSERT_GT(names.size(), 250u);
    // The order is by byte value, so capitals sort before small letters: "Selection/bg.png" comes
    // before "black.png". Sorting also brings duplicates together, which is what lets
    // adjacent_find on the next line see them.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(AssetPack, HoldsExactlyTheManifest) {
    auto names = manifest();
    std::set<std::string> listed(names.begin(), names.end());
    std::set<std::string> present = filesUnder(assetRoot());
    present.erase("pack.manifest");  // the pack's own list of itself, written last
    std::vector<std::string> missing, unlisted;
    // set_difference needs both ranges sorted the same way, which the two std::set objects
    // provide. It runs once in each direction, to find listed files that are absent and present
    // files that are not listed.
    std::set_difference(listed.begin(), listed.end(), present.begin(), present.end(),
                        std::back_inserter(missing));
    std::set_difference(present.begin(), present.end(), listed.begin(), listed.end(),
                        std::back_inserter(unlisted));
    // ADD_FAILURE does not stop the test, so one run names all the differences.
    for (const auto& m : missing) ADD_FAILURE() << "listed but not generated: " << m;
    for (const auto& u : unlisted) ADD_FAILURE() << "generated but not listed: " << u;
}

TEST(AssetPack, EveryPictureDecodesWithASaneSize) {
    for (const auto& name : manifestWith(".png")) {
        Image img = decodePng(assetRoot() / name);
        EXPECT_TRUE(img.ok) << name;
        EXPECT_GE(img.w, 8u) << name;
        EXPECT_GE(img.h, 8u) << name;
        EXPECT_LE(img.w, 1280u) << name;
        EXPECT_LE(img.h, 960u) << name;
        // Something is drawn: not a fully transparent picture.
        bool visible = false;
        // Index 3 is the alpha byte of the first pixel and a step of 4 stays on alpha. The loop
        // ends at the first pixel that is not fully transparent.
        for (size_t i = 3; i < img.rgba.size() && !visible; i += 4) visible = img.rgba[i] > 0;
        EXPECT_TRUE(visible) << name << " is empty";
    }
}

TEST(AssetPack, ScreenSizedPicturesFillTheDesignArea) {
    const std::vector<std::pair<std::string, std::pair<unsigned, unsigned>>> sizes = {
        {"mainMenu/bg.png", {640, 960}},  {"Selection/bg.png", {1280, 960}},
        {"JewaryShop/bg.png", {640, 960}}, {"JewMaking/bg.png", {640, 960}},
        {"Scene4/bg.png", {640, 960}},    {"Scene5/bg.png", {640, 960}},
        {"Scene6/bg.png", {640, 960}},    {"Scene7/bg.png", {640, 960}},
        {"dressup/bg.png", {640, 960}},   {"Adloading/bg.png", {640, 960}},
        {"frame.png", {640, 960}},
    };
    for (const auto& [name, size] : sizes) EXPECT_EQ(pngSize(name), size) << name;
    // These backgrounds must also be opaque, tested at two opposite corners; a transparent corner
    // would let whatever lies behind the background show through.
    for (const auto& name : {"mainMenu/bg.png", "Selection/bg.png", "Scene4/bg.png", "Adloading/bg.png"}) {
        Image img = decodePng(assetRoot() / name);
        ASSERT_TRUE(img.ok);
        EXPECT_EQ(img.alpha(0, 0), 255) << name;
        EXPECT_EQ(img.alpha(img.w - 1, img.h - 1), 255) << name;
    }
}

TEST(AssetPack, BlackBandCoversTheStripAboveTheDesignArea) {
    // The band is scaled 9.8 x 10 at the top edge; a banner strip can be 96 points and more.
    Image img = decodePng(assetRoot() / "black.png");
    ASSERT_TRUE(img.ok);
    // 640 / 9.8 is about 65.3, so the picture must be at least 66 pixels wide; 96 / 10 is 9.6, so
    // it must be at least 10 pixels high.
    EXPECT_GE(img.w * 9.8, 640.0);
    EXPECT_GE(img.h * 10.0, 96.0);
    for (unsigned y = 0; y < img.h; ++y)
        for (unsigned x = 0; x < img.w; ++x) {
            const unsigned char* p = img.px(x, y);
            ASSERT_EQ(p[3], 255);
            // The channels are unsigned bytes promoted to int, so the sum is 0 only when red,
            // green and blue are all 0.
            ASSERT_EQ(p[0] + p[1] + p[2], 0);
        }
}

TEST(AssetPack, HintCircleIsARing) {
    Image img = decodePng(assetRoot() / "circle.png");
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img.w, img.h);
    EXPECT_EQ(img.alpha(img.w / 2, img.h / 2), 0) << "the middle must be open";
    // The sample lies 43 % of the height above the centre. For a height of 100 that is row 50 - 43
    // = 7, so the ring's stroke must cover that radius.
    EXPECT_GT(img.alpha(img.w / 2, img.h / 2 - img.h * 43 / 100), 200) << "the rim must be drawn";
}

// The caller owns doc because pugixml nodes are handles into it; the returned dict is valid only
// while doc lives. error is left alone on success, so it must be empty on entry. A wrong root sets
// error yet still returns the node found, so test error and not just the node.
pugi::xml_node plistDict(pugi::xml_document& doc, const std::string& rel, std::string& error) {
    pugi::xml_parse_result r = doc.load_file((assetRoot() / rel).c_str());
    if (!r) {
        error = r.description();
        return {};
    }
    pugi::xml_node root = doc.child("plist");
    pugi::xml_node dict = root.first_child();
    if (!root || std::string(dict.name()) != "dict") error = "root is not <plist><dict>";
    return dict;
}

// The value node that follows <key>name</key> in a dict.
pugi::xml_node plistValue(pugi::xml_node dict, const char* name) {
    // Keys and values are siblings in a property list, so the value is whatever node follows its
    // key. Only direct children are searched, so the same key in a nested dict is not found. A
    // missing key gives an empty node, whose text reads as "" or as the caller's default number.
    for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key"))
        if (std::string(k.text().get()) == name) return k.next_sibling();
    return {};
}

TEST(AssetPack, EveryPropertyListHasTheDocumentedRoot) {
    for (const auto& name : manifestWith(".plist")) {
        pugi::xml_document doc;
        std::string error;
        pugi::xml_node dict = plistDict(doc, name, error);
        EXPECT_TRUE(error.empty()) << name << ": " << error;
        // After a failed load dict is an empty node, so the format reads as "" and the file is
        // reported by both checks.
        std::string format = plistValue(dict, "format").text().get();
        EXPECT_TRUE(format == "sparkle-frames" || format == "sparkle-particles") << name << ": " << format;
    }
}

TEST(AssetPack, CoinFrameListDefinesTheCoinFramesInsideItsSheet) {
    pugi::xml_document doc;
    std::string error;
    pugi::xml_node dict = plistDict(doc, "coinSystem/coins/coinPlist.plist", error);
    ASSERT_TRUE(error.empty()) << error;
    std::string sheet = plistValue(dict, "image").text().get();
    // The image name in the list is taken relative to the list's own folder.
    auto [sw, sh] = pngSize("coinSystem/coins/" + sheet);
    ASSERT_GT(sw, 0u) << "sheet " << sheet << " missing";
    pugi::xml_node frames = plistValue(dict, "frames");
    for (const char* f : {"0.png", "1.png", "2.png", "3.png", "4.png"}) {
        pugi::xml_node r = plistValue(frames, f);
        ASSERT_TRUE(r) << "frame " << f;
        // The default of -1 makes a missing x or y fail the check below, since 0 is a valid
        // position. A missing w or h reads as 0, which fails there too.
        int x = plistValue(r, "x").text().as_int(-1), y = plistValue(r, "y").text().as_int(-1);
        int w = plistValue(r, "w").text().as_int(), h = plistValue(r, "h").text().as_int();
        EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && unsigned(x + w) <= sw && unsigned(y + h) <= sh)
            << f << " lies outside the sheet";
    }
}

TEST(AssetPack, ParticleFilesNameTexturesAndBlendsThatExist) {
    const std::set<std::string> blends = {"zero", "one", "srcAlpha", "oneMinusSrcAlpha", "dstAlpha",
                                          "oneMinusDstAlpha"};
    int particleFiles = 0;
    for (const auto& name : manifestWith(".plist")) {
        pugi::xml_document doc;
        std::string error;
        pugi::xml_node dict = plistDict(doc, name, error);
        if (std::string(plistValue(dict, "format").text().get()) != "sparkle-particles") continue;
        ++particleFiles;
        std::string texture = plistValue(dict, "texture").text().get();
        // A texture may sit beside its particle file or be named from the asset root: for
        // "Partical_Plist/p1.plist" and a texture "a.png", the first place tried is
        // "Partical_Plist/a.png".
        fs::path beside = (fs::path(name).parent_path() / texture).generic_string();
        EXPECT_TRUE(fs::exists(assetRoot() / beside) || fs::exists(assetRoot() / texture))
            << name << ": texture " << texture;
        for (const char* key : {"blendSource", "blendDestination"})
            EXPECT_TRUE(blends.count(plistValue(dict, key).text().get())) << name << " " << key;
        // Short, small effects: a burst ends, and only a stream runs until stopped.
        int count = plistValue(dict, "maxParticles").text().as_int();
        EXPECT_TRUE(count > 0 && count <= 100) << name << ": " << count;
        EXPECT_LE(plistValue(dict, "life").text().as_double(), 2.0) << name;
    }
    // The exact count shows that the format filter above did not skip files it should have
    // checked. Adding or removing a particle file means changing this number.
    EXPECT_EQ(particleFiles, 12);
}

// --- Scene layouts ---------------------------------------------------------------------------

// A picture placed as a sprite with a centred anchor at a scene point (y up).
struct Placed {
    Image img;
    double cx, cy;
    unsigned char alphaAt(int x, int y) const {
        // Scene y runs up and picture rows run down, so y is flipped. A picture 100 high at cy =
        // 400 spans y 350 to 449: y = 449 gives row 449 + 1 - 1 - 449 = 0, and y = 350 gives row
        // 99.
        int px = x - static_cast<int>(cx - img.w / 2.0), py = static_cast<int>(cy + img.h / 2.0) - 1 - y;
        // Points beyond the picture count as transparent, so callers can scan the whole screen
        // without working out where the picture lies.
        if (px < 0 || py < 0 || px >= static_cast<int>(img.w) || py >= static_cast<int>(img.h)) return 0;
        return img.alpha(px, py);
    }
};

Placed place(const std::string& rel, double cx, double cy) { return {decodePng(assetRoot() / rel), cx, cy}; }

// The coin-slot machine's opening screen: the bracelet waits wholly behind the front panel,
// the slot beside the panel is uncovered, and the three charms do not overlap.
TEST(AssetPack, CoinSlotOpensWithEveryPieceInTheClear) {
    Placed panel = place("Scene6/item4.png", 334, 400), bracelet = place("Scene6/item5.png", 364, 508);
    Placed charms[3] = {place("Scene6/item1.png", 355, 150), place("Scene6/item2.png", 391, 104),
                        place("Scene6/item3.png", 305, 106)};
    ASSERT_TRUE(panel.img.ok && bracelet.img.ok);
    int peeking = 0, shown = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 640; ++x) {
            if (bracelet.alphaAt(x, y) == 0) continue;
            ++shown;
            // Anything short of full opacity in the panel counts as peeking, because the bracelet
            // would show through a half-transparent edge.
            if (panel.alphaAt(x, y) < 255) ++peeking;
        }
    EXPECT_GT(shown, 0);
    EXPECT_EQ(peeking, 0) << "pixels of the bracelet show above or beside the panel";
    int covered = 0;
    // The area tested is 73 x 81 points around the slot. Here a panel pixel with any opacity
    // counts as covering.
    for (int y = 511 - 40; y <= 511 + 40; ++y)  // the slot at (167, 511) and its plate
        for (int x = 167 - 36; x <= 167 + 36; ++x) covered += panel.alphaAt(x, y) > 0;
    EXPECT_EQ(covered, 0) << "the panel covers the slot";
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) {
            ASSERT_TRUE(charms[a].img.ok && charms[b].img.ok);
            int both = 0;
            // Overlap is looked for only in x 200 to 499 and y 0 to 299, around the three charm
            // centres. Moving a charm in the layout means checking that this window still holds
            // it.
            for (int y = 0; y < 300; ++y)
                for (int x = 200; x < 500; ++x) both += charms[a].alphaAt(x, y) > 0 && charms[b].alphaAt(x, y) > 0;
            EXPECT_EQ(both, 0) << "charms " << a + 1 << " and " << b + 1 << " overlap";
        }
}

// The mirror room: the girl (at (444, 375)) stands clear of the two item cards along the
// bottom and of the table in front of her, so no prop hides her skirt or her shoes.
TEST(AssetPack, MirrorRoomKeepsTheGirlInTheClear) {
    Placed girl = place("Scene7/girl.png", 444, 375);
    const Placed props[3] = {place("Scene7/btn_1.png", 358, 72), place("Scene7/btn_2.png", 499, 71),
                             place("Scene7/table.png", 320, 146)};
    ASSERT_TRUE(girl.img.ok);
    for (const Placed& prop : props) {
        ASSERT_TRUE(prop.img.ok);
        int hidden = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 640; ++x) hidden += girl.alphaAt(x, y) > 128 && prop.alphaAt(x, y) > 128;
        EXPECT_EQ(hidden, 0) << "a prop at (" << prop.cx << ", " << prop.cy << ") hides part of the girl";
    }
}

// The four streams poured into the tube (emitted at (300, 823), the glass at (316, 447)):
// every drop comes to its end inside the glass and in its lower half, so the tube fills
// while a bottle pours, and none falls through its bottom onto the stand.
TEST(AssetPack, TubeStreamsGatherInTheLowerHalfOfTheGlass) {
    Image glass = decodePng(assetRoot() / "Scene5/making liqud/exItem2.png");
    ASSERT_TRUE(glass.ok);
    // The glass is measured down its middle column, so transparent margins in the picture do not
    // count as glass. Both searches stop safely on an empty column, at the picture's end or at
    // topRow.
    unsigned topRow = 0, bottomRow = glass.h - 1;
    while (topRow < glass.h && glass.alpha(glass.w / 2, topRow) == 0) ++topRow;
    while (bottomRow > topRow && glass.alpha(glass.w / 2, bottomRow) == 0) --bottomRow;
    // Rows are turned into scene heights with y up. For a picture 200 high with topRow 10 and
    // bottomRow 189, top is 447 + 100 - 10 = 537 and bottom is 447 + 100 - 189 = 358.
    const double top = 447 + glass.h / 2.0 - topRow, bottom = 447 + glass.h / 2.0 - bottomRow, middle = 447;
    for (int n = 1; n <= 4; ++n) {
        std::string name = "Partical_Plist/p" + std::to_string(n) + ".plist";
        SCOPED_TRACE(name);
        pugi::xml_document doc;
        std::string error;
        pugi::xml_node dict = plistDict(doc, name, error);
        ASSERT_TRUE(dict) << error;
        auto real = [&](const char* key) { return plistValue(dict, key).text().as_double(); };
        // Takes the second number of a two-number value, the y part of a point or vector. A
        // missing key or a single number reads as 0.
        auto second = [&](const char* key) {
            return plistValue(dict, key).child("real").next_sibling("real").text().as_double();
        };
        const double angle = real("angle") * 3.14159265358979 / 180, lift = second("gravity");
        const double y0 = 823 + second("sourcePosition");
        // The spread is tested at its four corners: slowest and fastest drops, each with the
        // shortest and longest life.
        for (double speed : {real("speed") - real("speedVariance"), real("speed") + real("speedVariance")})
            for (double life : {real("life") - real("lifeVariance"), real("life") + real("lifeVariance")}) {
                double vy = speed * std::sin(angle);
                // Height under constant acceleration, y0 + vy t + lift t² / 2. Falling at 300 with
                // a lift of 100 for one second from 823, a drop ends at 823 - 300 + 50 = 573.
                auto y = [&](double t) { return y0 + vy * t + lift * t * t / 2; };
                double lowest = y(life);
                // With an upward pull the lowest point may come before the end of the life, at t =
                // -vy / lift, where the speed is zero. For vy = -100, lift = 200 and life 1, the
                // drop turns at 0.5 s, 25 below its start, and is back at its starting height at
                // the end.
                if (lift > 0 && -vy / lift < life) lowest = y(-vy / lift);  // turned back before its end
                EXPECT_LT(y(life), middle) << "speed " << speed << ", life " << life;
                EXPECT_GT(lowest, bottom) << "speed " << speed << ", life " << life;
                EXPECT_LT(y(life), top);
            }
    }
}

// --- Timeline files ---------------------------------------------------------------------

struct Timeline {
    // Owns the parsed file. The node pointers below are borrowed from it, as are the pointers that
    // animation() returns, so none may be used after the Timeline is gone.
    json_t* doc = nullptr;
    std::map<std::string, json_t*> nodes;         // by name (the first one met)
    std::map<std::string, std::string> parentOf;  // child name -> parent name, every pair
    std::multimap<std::string, std::string> children;
    ~Timeline() { json_decref(doc); }
};

// Walks the tree depth first and indexes it by name; the nodes need a string name. A name can
// occur under several parents, as "cross" does under "ad" and "modal": emplace then keeps the
// first node met, while children records both pairs.
void collect(Timeline& t, json_t* node, const std::string& parent) {
    std::string name = json_string_value(json_object_get(node, "name"));
    t.nodes.emplace(name, node);
    if (!parent.empty()) t.children.emplace(parent, name);
    json_t* kids = json_object_get(node, "children");
    // json_array_size gives 0 for a null pointer, so a node without children ends the recursion
    // here.
    for (size_t i = 0; i < json_array_size(kids); ++i) collect(t, json_array_get(kids, i), name);
}

// The .csb files of this pack are JSON text. On a parse failure doc stays null, which json_decref
// in the destructor accepts.
bool loadTimeline(Timeline& t, const std::string& rel) {
    json_error_t err;
    t.doc = json_load_file((assetRoot() / rel).c_str(), 0, &err);
    if (!t.doc) return false;
    collect(t, json_object_get(t.doc, "root"), "");
    return true;
}

bool hasChild(const Timeline& t, const std::string& parent, const std::string& child) {
    auto [b, e] = t.children.equal_range(parent);
    return std::any_of(b, e, [&](const auto& p) { return p.second == child; });
}

// Returns the first animation of that name, or null. The names are compared as text, not by
// pointer.
json_t* animation(const Timeline& t, const char* name) {
    json_t* anims = json_object_get(t.doc, "animations");
    for (size_t i = 0; i < json_array_size(anims); ++i) {
        json_t* a = json_array_get(anims, i);
        if (std::string(json_string_value(json_object_get(a, "name"))) == name) return a;
    }
    return nullptr;
}

// Accepts JSON integers and reals alike; a missing field or another type gives the fallback.
double number(json_t* v, double fallback) { return json_is_number(v) ? json_number_value(v) : fallback; }

// The value of a node's property at a frame: its track, interpolated linearly (the checks
// below only ask at key frames and holds), or the node's own value.
double valueAt(const Timeline& t, const std::string& node, const char* prop, int frame, double fallback) {
    double base = number(json_object_get(t.nodes.at(node), prop), fallback);
    json_t* tracks = json_object_get(t.doc, "tracks");
    for (size_t i = 0; i < json_array_size(tracks); ++i) {
        json_t* tr = json_array_get(tracks, i);
        if (node != json_string_value(json_object_get(tr, "node")) ||
            std::string(prop) != json_string_value(json_object_get(tr, "property")))
            continue;
        json_t* keys = json_object_get(tr, "keys");
        double v = base;
        for (size_t k = 0; k < json_array_size(keys); ++k) {
            json_t* key = json_array_get(keys, k);
            int f = int(json_integer_value(json_object_get(key, "frame")));
            double kv = json_number_value(json_object_get(key, "value"));
            // The first key also sets the value for frames before it, and a key at or before the
            // asked frame replaces the value so far. After the last key its value therefore holds.
            if (k == 0 || f <= frame) {
                v = kv;
                continue;
            }
            json_t* prev = json_array_get(keys, k - 1);
            int pf = int(json_integer_value(json_object_get(prev, "frame")));
            // The first key past the frame ends the search. With keys 100 at frame 0 and 200 at
            // frame 10, frame 5 gives 100 + 100 * 5 / 10 = 150. The test on pf skips this before
            // the first key, where that key's value must stand unblended.
            if (pf < frame) v += (kv - v) * (frame - pf) / double(f - pf);
            break;
        }
        return v;
    }
    return base;
}

// Is the node's picture entirely outside the 640 x 960 screen at this frame? The files'
// roots are 640 x 960 nodes centred on the screen, so top-level positions are screen points.
bool offScreen(const Timeline& t, const std::string& node, int frame) {
    std::string image = json_string_value(json_object_get(t.nodes.at(node), "image"));
    auto [w, h] = pngSize(image);
    double x = valueAt(t, node, "x", frame, 0), y = valueAt(t, node, "y", frame, 0);
    // Half the drawn size, with the scale at that frame applied and 1 assumed when none is given.
    double hw = w * valueAt(t, node, "sx", frame, 1) / 2, hh = h * valueAt(t, node, "sy", frame, 1) / 2;
    // The position is the picture's centre. A picture 480 wide at x = 960 has its left edge at
    // 720, past 640, so it is out of sight; one that just touches the screen edge still counts as
    // on screen.
    return x + hw < 0 || x - hw > 640 || y + hh < 0 || y - hh > 960;
}

// What the tests demand of one timeline file. The strings in nodes, animations and panels must
// match the names in the file exactly.
struct RequiredTimeline {
    const char* file;
    std::vector<std::pair<std::string, std::string>> nodes;  // (parent or "", name)
    std::vector<const char*> animations;
    // Panels that must rest out of sight and come into view with the animation.
    std::vector<std::pair<std::string, const char*>> panels;
};

// One table serves the three timeline tests below. A new timeline file needs a row here, since the
// first of them compares the number of rows with the number of .csb files in the manifest.
const std::vector<RequiredTimeline>& requiredTimelines() {
    static const std::vector<RequiredTimeline> required = {
        {"splashPortBrightfern.csb", {}, {"timeLineSN"}, {}},
        {"mainAdPort.csb",
         {{"", "ad"}, {"ad", "cross"}, {"", "newImg"}, {"newImg", "newAppImages"}, {"", "privacyBtn"},
          {"", "modal"}, {"modal", "cross"}, {"modal", "link"}, {"modal", "btnOk"}},
         {"adIncoming", "adOutGoing", "policyInComing", "policyOutGoing"},
         {{"ad", "adIncoming"}, {"modal", "policyInComing"}}},
        {"exitMenu.csb", {{"", "text"}, {"text", "yes"}, {"text", "no"}}, {"exitIn", "exitOut"}, {{"text", "exitIn"}}},
        {"exitMenuPort.csb",
         {{"", "text"}, {"text", "yes"}, {"text", "no"}, {"text", "rateus"}, {"text", "exitAd_0"}, {"text", "exitAd_1"}},
         {"exitIn", "exitOut"},
         {{"text", "exitIn"}}},
    };
    return required;
}

TEST(AssetPack, TimelineFilesHoldTheNodesAndAnimationsTheGameLooksUp) {
    EXPECT_EQ(manifestWith(".csb").size(), requiredTimelines().size());
    for (const auto& want : requiredTimelines()) {
        SCOPED_TRACE(want.file);
        Timeline t;
        ASSERT_TRUE(loadTimeline(t, want.file));
        EXPECT_STREQ(json_string_value(json_object_get(t.doc, "format")), "sparkle-timeline");
        for (const auto& [parent, name] : want.nodes) {
            // An empty parent in the table stands for the top level, so the file's root node must
            // itself be named "root".
            const std::string& under = parent.empty() ? std::string("root") : parent;
            EXPECT_TRUE(hasChild(t, under, name)) << under << "/" << name;
        }
        long duration = json_integer_value(json_object_get(t.doc, "duration"));
        for (const char* a : want.animations) {
            json_t* anim = animation(t, a);
            ASSERT_TRUE(anim) << a;
            long s = json_integer_value(json_object_get(anim, "start"));
            long e = json_integer_value(json_object_get(anim, "end"));
            // An animation must last at least one frame and lie within the file's duration.
            EXPECT_TRUE(0 <= s && s < e && e <= duration) << a;
        }
    }
}

TEST(AssetPack, TimelineTracksAndImagesAreWellFormed) {
    for (const auto& want : requiredTimelines()) {
        SCOPED_TRACE(want.file);
        Timeline t;
        ASSERT_TRUE(loadTimeline(t, want.file));
        for (const auto& [name, node] : t.nodes) {
            json_t* image = json_object_get(node, "image");
            if (image) {
                EXPECT_TRUE(fs::exists(assetRoot() / json_string_value(image))) << json_string_value(image);
            }
        }
        json_t* tracks = json_object_get(t.doc, "tracks");
        for (size_t i = 0; i < json_array_size(tracks); ++i) {
            json_t* tr = json_array_get(tracks, i);
            std::string node = json_string_value(json_object_get(tr, "node"));
            EXPECT_TRUE(t.nodes.count(node)) << "track on unknown node " << node;
            json_t* keys = json_object_get(tr, "keys");
            // Strictly rising frames are what valueAt depends on: it stops at the first later key
            // and divides by the distance between two neighbouring keys, which equal frames would
            // make 0.
            for (size_t k = 1; k < json_array_size(keys); ++k)
                EXPECT_LT(json_integer_value(json_object_get(json_array_get(keys, k - 1), "frame")),
                          json_integer_value(json_object_get(json_array_get(keys, k), "frame")))
                    << "keys out of order on " << node;
        }
    }
}

TEST(AssetPack, PanelsRestOutOfSightAndComeIntoView) {
    for (const auto& want : requiredTimelines()) {
        Timeline t;
        ASSERT_TRUE(loadTimeline(t, want.file));
        for (const auto& [panel, animName] : want.panels) {
            SCOPED_TRACE(std::string(want.file) + " " + panel);
            json_t* anim = animation(t, animName);
            ASSERT_TRUE(anim);
            // The end frame is read from the file, so an animation can be retimed without changing
            // this test.
            int end = int(json_integer_value(json_object_get(anim, "end")));
            EXPECT_TRUE(offScreen(t, panel, 0)) << "visible at rest";
            EXPECT_FALSE(offScreen(t, panel, end)) << "not in view after " << animName;
            // ... and out again after the matching exit animation.
            std::string outName = std::string(animName) == "exitIn"           ? "exitOut"
                                  : std::string(animName) == "adIncoming"     ? "adOutGoing"
                                                                              : "policyOutGoing";
            json_t* out = animation(t, outName.c_str());
            ASSERT_TRUE(out);
            EXPECT_TRUE(offScreen(t, panel, int(json_integer_value(json_object_get(out, "end")))));
        }
    }
    // The promotion only answers taps above opacity 250: none at rest, full after it comes in.
    Timeline t;
    ASSERT_TRUE(loadTimeline(t, "mainAdPort.csb"));
    // The fallback of 255 makes an "ad" node without any opacity fail here, since it would be
    // fully opaque at rest.
    EXPECT_LE(valueAt(t, "ad", "opacity", 0, 255), 250);
    EXPECT_EQ(valueAt(t, "ad", "opacity", 30, 255), 255);
}

// --- Sounds -------------------------------------------------------------------------------

struct Mp3Info {
    bool ok = false;
    int frames = 0;
    double seconds = 0;
    bool mono = true;
    int maxKbps = 0;
};

// Walks the MPEG audio frames after an optional ID3v2 tag; fails on anything else.
Mp3Info scanMp3(const std::string& data) {
    static const int kbpsV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kbpsV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    Mp3Info info;
    size_t i = 0;
    if (data.size() > 10 && data.compare(0, 3, "ID3") == 0) {
        // The tag size is stored with 7 bits in each of four bytes and leaves out the 10-byte tag
        // header. Size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so the audio starts at byte 267.
        size_t tag = (size_t(data[6] & 0x7F) << 21) | (size_t(data[7] & 0x7F) << 14) |
                     (size_t(data[8] & 0x7F) << 7) | size_t(data[9] & 0x7F);
        i = 10 + tag;
    }
    // Fewer than four bytes left cannot hold a frame header, so the loop ends with i short of the
    // size and the file is not ok.
    while (i + 4 <= data.size()) {
        auto b = [&](size_t k) { return static_cast<unsigned char>(data[i + k]); };
        // A frame starts with eleven set bits. Other data between or after frames fails here, and
        // the early return leaves ok false.
        if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) return info;
        int version = (b(1) >> 3) & 3, layer = (b(1) >> 1) & 3;
        int bitIdx = b(2) >> 4, rateIdx = (b(2) >> 2) & 3, padding = (b(2) >> 1) & 1;
        // Accepts Layer III, which the header codes as 1. Refusing the reserved version, the
        // reserved rate and both end bit rates also keeps the zero table entries out of the
        // arithmetic, where a zero rate would divide by zero and a zero bit rate would give a
        // wrong length.
        if (layer != 1 || version == 1 || rateIdx == 3 || bitIdx == 0 || bitIdx == 15) return info;
        int kbps = version == 3 ? kbpsV1[bitIdx] : kbpsV2[bitIdx];
        int rate = rates[version][rateIdx];
        int samples = version == 3 ? 1152 : 576;
        // Frame length in bytes, rounded down, plus the padding byte. At 64 kbps and 44100 Hz it
        // is 144 * 64 * 1000 / 44100 = 208, or 209 with padding.
        size_t len = size_t(samples / 8 * kbps * 1000 / rate + padding);
        // Channel mode 3 is mono. A single frame in another mode makes the whole file count as not
        // mono.
        info.mono = info.mono && ((b(3) >> 6) == 3);
        info.maxKbps = std::max(info.maxKbps, kbps);
        info.frames++;
        // A frame of 1152 samples at 44100 Hz lasts about 0.026 s, so ten seconds take about 383
        // frames.
        info.seconds += double(samples) / rate;
        i += len;
    }
    // The last frame must end exactly at the end of the data. A frame cut short pushes i past the
    // size, and a file without frames is refused as well.
    info.ok = info.frames > 0 && i == data.size();
    return info;
}

TEST(AssetPack, EverySoundIsAShortMonoMp3) {
    auto sounds = manifestWith(".mp3");
    ASSERT_GE(sounds.size(), 38u);
    for (const auto& name : sounds) {
        std::string data = readFile(assetRoot() / name);
        // The header test below reads the first two bytes directly, so a missing or empty file has
        // to stop the test here.
        ASSERT_GE(data.size(), 4u) << name;
        bool header = data.compare(0, 3, "ID3") == 0 ||
                      (static_cast<unsigned char>(data[0]) == 0xFF && (static_cast<unsigned char>(data[1]) & 0xE0) == 0xE0);
        EXPECT_TRUE(header) << name;
        Mp3Info info = scanMp3(data);
        EXPECT_TRUE(info.ok) << name << " is not a clean frame sequence";
        EXPECT_TRUE(info.mono) << name;
        EXPECT_LE(info.maxKbps, 64) << name;
        EXPECT_GE(info.seconds, 0.1) << name;
        EXPECT_LE(info.seconds, 20.0) << name;
    }
    // The background tune has a lower limit of its own, well above the 0.1 s that is enough for a
    // short effect.
    Mp3Info tune = scanMp3(readFile(assetRoot() / "sounds/bg.mp3"));
    EXPECT_GE(tune.seconds, 10.0);
}

// --- Promotion pictures ---------------------------------------------------------------------

TEST(AssetPack, PromotionSheetsHaveTheirTileLayout) {
    struct Sheet {
        const char* file;
        unsigned w, h, tile;
    };
    // A tile size of 0 marks a single picture without tiles, which gets the portrait and corner
    // checks instead.
    const Sheet sheets[] = {{"start_promo.png", 480, 640, 0}, {"new_apps.png", 240, 240, 120}, {"exit_apps.png", 400, 400, 200}};
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(s.file);
        Image img = decodePng(buildDir() / "promo-images" / s.file);
        ASSERT_TRUE(img.ok);
        EXPECT_EQ(img.w, s.w);
        EXPECT_EQ(img.h, s.h);
        if (!s.tile) {
            EXPECT_GT(img.h, img.w) << "portrait";
            // A rounded card: the popup shows nothing of the picture's square corners.
            for (unsigned x : {0u, img.w - 1})
                for (unsigned y : {0u, img.h - 1}) EXPECT_EQ(img.alpha(x, y), 0) << "corner " << x << ", " << y;
            continue;
        }
        // Each 2 x 2 tile shows its own colour near its top edge.
        std::set<uint32_t> colours;  // RGBA packed into one number
        for (unsigned k = 0; k < 4; ++k) {
            // k counts the tiles row by row. For tile size 120 and k = 3 the sample is at x = 120
            // + 60 = 180 and y = 120 + 12 = 132, in the middle of the bottom right tile's width
            // and a tenth of the way down.
            const unsigned char* p = img.px(s.tile * (k % 2) + s.tile / 2, s.tile * (k / 2) + s.tile / 10);
            // Packing the four channels into one number lets the set count distinct colours;
            // opaque red becomes 0xFF0000FF. Two tiles with the same colour would leave fewer than
            // four entries.
            colours.insert(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
        }
        EXPECT_EQ(colours.size(), 4u);
    }
}

// --- Determinism ----------------------------------------------------------------------------

// Runs the generator and the sounds into tmp/assets and tmp/promo with extra options, as on a
// fresh machine (an empty home folder and no per-user runtime folder, which audio libraries
// create on first use); returns the exit status.
int generate(const fs::path& tmp, const std::string& extra) {
    // Creates tmp as well as the home folder inside it. Only the generator program runs in this
    // function; the sounds are made by a separate script that the byte comparison starts
    // afterwards.
    fs::create_directories(tmp / "home");
    const std::string freshUser = "env -u XDG_RUNTIME_DIR HOME=\"" + (tmp / "home").string() + "\" ";
    // The paths are quoted so that spaces in them survive the shell. extra goes in unquoted and
    // last: it may hold several words, and an option placed there has nothing after it that could
    // pass for its value.
    std::string cmd = freshUser + "\"" + ASSETGEN_EXE + "\" --assets \"" + (tmp / "assets").string() +
                      "\" --promo \"" + (tmp / "promo").string() + "\" --font \"" + ASSETGEN_FONT +
                      "\" --font-license \"" + ASSETGEN_FONT_LICENSE + "\" " + extra + " > /dev/null 2>&1";
    int status = std::system(cmd.c_str());
    // A shell that was ended by a signal or could not be started gives -1, which no expected
    // status matches.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The build made the pack once; making it again as a fresh user must give the same files.
TEST(AssetPack, GeneratingAgainGivesTheSameBytes) {
    // The process id keeps test programs that run at the same time out of each other's folders,
    // and remove_all clears what an earlier process with the same id may have left.
    fs::path tmp = fs::temp_directory_path() / ("assetgen-test-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    ASSERT_EQ(generate(tmp, ""), 0);
    const std::string freshUser = "env -u XDG_RUNTIME_DIR HOME=\"" + (tmp / "home").string() + "\" ";
    // The script writes into the same assets folder and uses the home folder that generate()
    // created, so it has to run second.
    std::string sounds = freshUser + "bash \"" + std::string(ASSETGEN_SOUNDS) + "\" \"" + (tmp / "assets").string() + "\" > /dev/null";
    ASSERT_EQ(std::system(sounds.c_str()), 0);
    // The comparison sits inside EXPECT_TRUE so that a difference prints the file name and not the
    // contents of two binary files.
    for (const auto& name : manifest())
        EXPECT_TRUE(readFile(tmp / "assets" / name) == readFile(assetRoot() / name)) << name << " differs";
    for (const char* name : {"start_promo.png", "new_apps.png", "exit_apps.png"})
        EXPECT_TRUE(readFile(tmp / "promo" / name) == readFile(buildDir() / "promo-images" / name)) << name;
    fs::remove_all(tmp);
}

// Role captions are a debugging aid: the shipped pack has none, and --captions adds them to
// the pictures that name a role, leaving pictures without one alone.
TEST(AssetPack, RoleCaptionsAppearOnlyWithTheCaptionsOption) {
    fs::path tmp = fs::temp_directory_path() / ("assetgen-captions-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    // The sounds script is not run here, so tmp holds the generator's output alone and only
    // pictures are compared.
    ASSERT_EQ(generate(tmp, "--captions"), 0);
    for (const char* name : {"JewaryShop/item2.png", "JewaryShop/item3.png", "dressup/dresses/2.png", "frame.png",
                             "Selection/bg.png", "Scene6/item5.png", "JewMaking/frige/bg.png"})
        EXPECT_FALSE(readFile(tmp / "assets" / name) == readFile(assetRoot() / name)) << name << " has no caption";
    // Pictures without a role must stay byte for byte the same, which shows that the option
    // changes nothing but the captions.
    for (const char* name : {"black.png", "circle.png", "coinSystem/text/c_02.png"})
        EXPECT_TRUE(readFile(tmp / "assets" / name) == readFile(assetRoot() / name)) << name;
    // The exact status 2 tells a refused command line from a generator that could not be started
    // or was killed.
    EXPECT_EQ(generate(tmp, "--caption"), 2) << "a misspelt option is refused";
    EXPECT_EQ(generate(tmp, "--font"), 2) << "an option without its value is refused";
    fs::remove_all(tmp);
}

}  // namespace
