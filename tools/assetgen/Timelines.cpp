// Timeline files: the splash logo, the main menu's promotion popup and the two exit panels.
// Every panel rests out of sight at frame 0 (the game's button tests do not look at whether
// a panel is shown), slides in with its "...In" animation and out again with "...Out".
// The root is a 640 x 960 node that the game centres on the screen, so child positions are
// screen points.
#include "tools/assetgen/Formats.h"
#include "tools/assetgen/Pack.h"

namespace assetgen {

namespace {

using namespace timeline;

constexpr int kFps = 60;
constexpr double kPanelAway = 1500;  // above the screen, out of sight and reach
constexpr double kModalAway = -700;  // below the screen

json_t* root() { return node("root", 0, 0, 640, 960); }

std::string splash() {
    json_t* r = root();
    child(r, sprite("bg", "splash/bg.png", 320, 480));
    child(r, with(with(sprite("logo", "splash/leaf.png", 320, 560), "sx", 0), "sy", 0));
    child(r, with(sprite("name", "splash/name.png", 320, 380), "opacity", 0));
    return document(kFps, 90, r, {{"timeLineSN", 0, 90}},
                    {track("logo", "sx", {{0, 0}, {30, 1.1, "easeOut"}, {40, 1}}),
                     track("logo", "sy", {{0, 0}, {30, 1.1, "easeOut"}, {40, 1}}),
                     track("logo", "rot", {{0, -30}, {40, 0, "easeOut"}}),
                     track("name", "opacity", {{0, 0}, {30, 0}, {60, 255, "easeIn"}}),
                     track("name", "y", {{0, 340}, {30, 340}, {60, 380, "easeOut"}})});
}

std::string promotionPopup() {
    json_t* r = root();
    json_t* ad = with(sprite("ad", "mainAd/ad.png", 320, kPanelAway), "opacity", 0);
    child(ad, sprite("cross", "mainAd/cross.png", 448, 608));
    child(r, ad);
    json_t* strip = sprite("newImg", "mainAd/newImg.png", 90, 860);
    child(strip, sprite("newAppImages", "mainAd/newAppImages.png", 60.22, 67.58));
    child(r, strip);
    child(r, sprite("privacyBtn", "mainAd/privacyBtn.png", 594, 904));
    json_t* modal = sprite("modal", "mainAd/modal.png", 320, kModalAway);
    child(modal, sprite("cross", "mainAd/cross.png", 478, 578));
    child(modal, sprite("link", "mainAd/link.png", 260, 250));
    child(modal, sprite("btnOk", "mainAd/btnOk.png", 260, 90));
    child(r, modal);
    return document(kFps, 150, r,
                    {{"adIncoming", 0, 30},
                     {"adOutGoing", 40, 70},
                     {"policyInComing", 80, 110},
                     {"policyOutGoing", 120, 150}},
                    {track("ad", "y", {{0, kPanelAway}, {30, 480, "easeOut"}, {40, 480}, {70, kPanelAway, "easeIn"}}),
                     track("ad", "opacity", {{0, 0}, {30, 255}, {40, 255}, {70, 0}}),
                     track("modal", "y",
                           {{0, kModalAway}, {80, kModalAway}, {110, 480, "easeOut"}, {120, 480},
                            {150, kModalAway, "easeIn"}})});
}

std::string exitPanel(bool withPromotion) {
    json_t* r = root();
    json_t* text = sprite("text", withPromotion ? "exitMenu/panelPort.png" : "exitMenu/panel.png", 320, kPanelAway);
    with(with(text, "sx", 0.6), "sy", 0.6);
    if (withPromotion) {
        child(text, sprite("exitAd_0", "exitMenu/app.png", 160, 430));
        child(text, sprite("exitAd_1", "exitMenu/app.png", 400, 430));
        child(text, sprite("rateus", "exitMenu/rateus.png", 280, 235));
        child(text, sprite("yes", "exitMenu/yes.png", 150, 90));
        child(text, sprite("no", "exitMenu/no.png", 410, 90));
    } else {
        child(text, sprite("yes", "exitMenu/yes.png", 140, 90));
        child(text, sprite("no", "exitMenu/no.png", 380, 90));
    }
    child(r, text);
    return document(kFps, 50, r, {{"exitIn", 0, 20}, {"exitOut", 30, 50}},
                    {track("text", "y", {{0, kPanelAway}, {20, 480, "easeOut"}, {30, 480}, {50, kPanelAway, "easeIn"}}),
                     track("text", "sx", {{0, 0.6}, {20, 1, "easeOut"}, {30, 1}, {50, 0.6}}),
                     track("text", "sy", {{0, 0.6}, {20, 1, "easeOut"}, {30, 1}, {50, 0.6}})});
}

}  // namespace

void makeTimelines(Pack& pack) {
    pack.file("splashPortBrightfern.csb", splash());
    pack.file("mainAdPort.csb", promotionPopup());
    pack.file("exitMenu.csb", exitPanel(false));
    pack.file("exitMenuPort.csb", exitPanel(true));
}

}  // namespace assetgen
