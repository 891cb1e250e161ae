// The whole game played as one piece through the headless runner, from a fresh install: the
// launch (policy, splash, main menu), play, the hub, every activity in the hub's order to its
// popup, dress-up, the camera, the photo and its save, home, and the main menu again. Once
// without network and once against the local promotion server on loopback. The trace is held
// to what must happen and when (within one frame), and the run leaves a contact sheet of the
// whole game in the build folder. The messages to the host are held scene by scene.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/scene_base/SceneSounds.h"
#include "tests/e2e/E2eSupport.h"
#include "tools/promo-server/PromoServer.h"

namespace {

using namespace e2e;

const std::string kStore = "market://details?id=";

struct Activity {
    const char* scene;
    const char* script;
    float nextX, nextY;  // its next button
    const char* shot;    // its most telling moment
};

// The hub's order, which is the play sequence.
const Activity kActivities[] = {
    {"GamePlaySceneJewleryShop", "shop_play.script", 580, 730, "shop-5-popup.png"},
    {"GamePlaySceneJewleryMaking", "making_play.script", 580, 860, "making-6-popup.png"},
    {"GamePlayScene_4", "machine_play.script", 540, 860, "machine-3-popup.png"},
    {"GamePlayScene_5", "pouring_play.script", 580, 860, "pouring-5-popup.png"},
    {"GamePlayScene_6", "coinslot_play.script", 560, 860, "coinslot-4-popup.png"},
    {"GamePlayScene_7", "mirror_play.script", 560, 860, "mirror-3-popup.png"},
};

// The playing lines of an activity's own script: no comments, no dumps or store reads.
std::string playingLines(const std::string& script) {
    std::istringstream in(readText(e2eScript(script)));
    std::string out, line;
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#') continue;
        if (line.compare(b, 4, "dump") == 0 || line.compare(b, 3, "kv ") == 0) continue;
        out += line.substr(b) + "\n";
    }
    return out;
}

// The main menu is shown 6.6 s after launch (policy 0.1 s, splash 6.0 s, a 0.5 s fade).
constexpr double kMenuShown = 6.6;

// The whole play. With network the start promotion is in and the strip cycles; the first
// back key sends the promotion out (without network: the privacy panel).
std::string wholeGame(bool network) {
    std::ostringstream s;
    s << "# the main menu's entrance: steps A (0.2 s), B (1.0 s), C (1.4 s), D (2.2 s) after it is shown\n"
      << "wait " << kMenuShown + 0.95 << "\ndump\nwait 0.5\ndump\nwait 0.8\ndump\n"
      << "shot 00-MainMenu.png\n"
      << "key back\nwait 0.7\n";
    if (network) s << "tap 90 860\nwait 0.7\n";  // the strip: the store page of the tile shown
    s << "kv isOnMain\n"
      << "tap 350 342\nwait 1.1\nshot 01-GamePlaySceneSelection.png\n"
      << "# next with nothing chosen opens the first activity\n"
      << "tap 383 829\nwait 0.6\n";
    for (const Activity& a : kActivities) {
        s << "# " << a.scene << "\n" << playingLines(a.script);
        s << "kv kCollectedCoins\n"
          << "tap " << a.nextX << " " << a.nextY << "\nwait 0.6\n";
    }
    s << "# GamePlaySceneDressUp, then the camera leads to the photo\n" << playingLines("dressup_play.script");
    s << "wait 1\nshot 09-GamePlaySceneSnapShot.png\n"
      << "tap 100 350\nwait 1\n"  // save
      << "tap 100 150\nwait 0.6\n"  // home
      << "wait 2.3\nkv isOnMain\n";
    if (!network) s << "key back\nwait 0.7\n";  // the privacy panel came in again
    else s << "key back\nwait 0.7\n";           // and so did the start promotion
    s << "key back\nwait 0.6\nshot 10-MainMenu-exit-panel.png\ndump\n";
    // "no": the plain panel's at (440, 360), the promotion panel's at (450, 190).
    s << (network ? "tap 450 190\n" : "tap 440 360\n") << "wait 1\nkv kCollectedCoins\n";
    return s.str();
}

// The shots of the contact sheet, one per scene, in play order.
std::vector<std::pair<std::string, std::string>> sheetShots() {
    std::vector<std::pair<std::string, std::string>> shots = {{"00-MainMenu.png", "MainMenu"},
                                                              {"01-GamePlaySceneSelection.png", "GamePlaySceneSelection"}};
    for (const Activity& a : kActivities) shots.push_back({a.shot, a.scene});
    shots.push_back({"dressup-3-dressed.png", "GamePlaySceneDressUp"});
    shots.push_back({"09-GamePlaySceneSnapShot.png", "GamePlaySceneSnapShot"});
    shots.push_back({"10-MainMenu-exit-panel.png", "MainMenu (again)"});
    return shots;
}

// The node of a tree event with a name, or nullptr.
json_t* treeNode(const Event& tree, const std::string& name) {
    size_t i;
    json_t* n;
    json_array_foreach(json_object_get(tree.json, "nodes"), i, n) {
        const char* nm = json_string_value(json_object_get(n, "name"));
        if (nm && name == nm) return n;
    }
    return nullptr;
}
// The n-th node of a tree event showing an image.
json_t* treeImage(const Event& tree, const std::string& image, int nth = 0) {
    size_t i;
    json_t* n;
    json_array_foreach(json_object_get(tree.json, "nodes"), i, n) {
        const char* img = json_string_value(json_object_get(n, "image"));
        if (img && image == img && nth-- == 0) return n;
    }
    return nullptr;
}
double field(json_t* node, const char* key) { return json_number_value(json_object_get(node, key)); }

class WholeGame : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        network_ = GetParam();
        if (network_ && !SPARKLE_WITH_CURL) GTEST_SKIP() << "built without an HTTP client (SPARKLE_CURL is off)";
        dir_ = freshDir(network_ ? "game-network" : "game-offline");
        std::vector<std::string> args = {"--headless", "--seed", "7", "--data", (dir_ / "data").string(),
                                         "--trace", (dir_ / "trace.jsonl").string(), "--script",
                                         (dir_ / "game_play.script").string()};
        if (network_) {
            promo::ServerOptions options;
            options.root = PROMO_SERVER_FIXTURE_DIR;
            std::string error;
            ASSERT_TRUE(server_.start(options, &error)) << error;
            args.push_back("--promo-host");
            args.push_back(server_.baseUrl());
            args.push_back("--privacy-host");
            args.push_back(server_.baseUrl());
        }
        std::ofstream(dir_ / "game_play.script") << wholeGame(network_);
        status_ = runSparkle(args, dir_);
        server_.stop();
        trace_ = std::make_unique<TraceFile>(dir_ / "trace.jsonl");
    }
    void TearDown() override {
        trace_.reset();
        if (!HasFailure()) fs::remove_all(dir_);
    }
    void expectAt(const Event* e, double expected, const std::string& what) const {
        ASSERT_NE(e, nullptr) << what << " never happened";
        EXPECT_NEAR(e->t, expected, kTolerance) << what;
    }
    std::vector<long long> storedValues(const char* key) const {
        std::vector<long long> values;
        for (const Event* e : trace_->all("kv_set", [&](const Event& x) { return x.str("key") == key; }))
            values.push_back(json_is_true(json_object_get(e->json, "value"))    ? 1
                             : json_is_false(json_object_get(e->json, "value")) ? 0
                                                                                : e->integer("value"));
        return values;
    }

    bool network_ = false;
    fs::path dir_;
    int status_ = -1;
    promo::PromoServer server_;
    std::unique_ptr<TraceFile> trace_;
};

TEST_P(WholeGame, RunsFromLaunchToPhotoAndBackWithEveryCoinPaid) {
    const TraceFile& t = *trace_;
    EXPECT_EQ(status_, 0);
    ASSERT_TRUE(t.badLines().empty()) << t.badLines().front();
    EXPECT_TRUE(t.all("missing").empty()) << t.all("missing").front()->str("file");

    // Every scene in the play's order, each entered once, the main menu twice.
    std::vector<std::string> entered;
    for (const Event* e : t.all("scene", [](const Event& e) { return e.str("phase") == "enter"; }))
        entered.push_back(e->str("name"));
    std::vector<std::string> expected = {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection"};
    for (const Activity& a : kActivities) expected.push_back(a.scene);
    for (const char* s : {"GamePlaySceneDressUp", "GamePlaySceneSnapShot", "MainMenu"}) expected.push_back(s);
    EXPECT_EQ(entered, expected);

    // Eighteen coin collections of 5, in order, and the store holds the total at the end.
    std::vector<long long> coins = storedValues("kCollectedCoins");
    std::vector<long long> paid;
    for (long long c : coins)
        if (c > 0) paid.push_back(c);
    ASSERT_EQ(paid.size(), 18u);
    for (size_t i = 0; i < paid.size(); ++i) EXPECT_EQ(paid[i], static_cast<long long>(5 * (i + 1)));
    std::vector<const Event*> reads = t.all("kv", [](const Event& e) { return e.str("key") == "kCollectedCoins"; });
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back()->integer("value"), 90);

    // The photo was saved once.
    EXPECT_EQ(t.all("host_out", [](const Event& e) { return e.str("name") == "savePhoto"; }).size(), 1u);
    EXPECT_FALSE(t.all("exit").size()) << "nothing ended the game";
}

// Every sound is preloaded by the scene that plays it (or by the one it follows, whose
// sounds are still decoded), so no first play waits for its decode.
TEST_P(WholeGame, EverySoundIsPreloadedByTheSceneThatPlaysIt) {
    // The scenes in the order they were entered, and for each play the ones around it: a scene
    // is built (and preloads) before it is entered, and the one it replaces still plays.
    std::vector<std::string> scenes;
    std::vector<std::pair<size_t, std::string>> plays;  // scenes entered before it, file
    for (const Event& e : trace_->events()) {
        if (e.ev == "scene" && e.str("phase") == "enter") scenes.push_back(e.str("name"));
        if (e.ev == "effect" || e.ev == "music") plays.emplace_back(scenes.size(), e.str("file"));
    }
    std::vector<std::string> unlisted;
    for (const auto& [entered, file] : plays) {
        bool listed = false;
        for (size_t i = entered >= 2 ? entered - 2 : 0; i <= entered && i < scenes.size(); ++i)
            for (std::string_view s : soundsOfScene(scenes[i])) listed |= s == file;
        if (!listed) unlisted.push_back(file + " after " + (entered ? scenes[entered - 1] : std::string("no scene")));
    }
    EXPECT_TRUE(unlisted.empty()) << unlisted.size() << " plays not preloaded, the first: "
                                  << (unlisted.empty() ? std::string() : unlisted.front());
}

TEST_P(WholeGame, TheMainMenuStagesItsEntranceAndPlayLeadsToTheHubAfterOneSecond) {
    const TraceFile& t = *trace_;
    const Event* shown = t.scene("MainMenu", "shown");
    ASSERT_NE(shown, nullptr);
    EXPECT_NEAR(shown->t, kMenuShown, kTolerance);
    expectAt(t.first("effect", shown->t, [](const Event& e) { return e.str("file") == "sounds/main-page/main-page.mp3"; }),
             shown->t, "the entrance sound");
    // The three dumps: after step A, after step B, after step D began.
    std::vector<const Event*> trees = t.all("tree");
    ASSERT_GE(trees.size(), 3u);
    json_t* art1 = treeImage(*trees[0], "mainMenu/1.png");
    json_t* art2 = treeImage(*trees[0], "mainMenu/2.png");
    ASSERT_TRUE(art1 && art2);
    EXPECT_NEAR(field(art1, "x"), 524, 0.01) << "artwork 1 slid in";
    EXPECT_EQ(field(art2, "sx"), 0) << "artwork 2 not grown yet";
    EXPECT_EQ(field(treeImage(*trees[1], "mainMenu/2.png"), "sx"), 1) << "artwork 2 grown";
    EXPECT_EQ(treeImage(*trees[1], "mainMenu/eye.png"), nullptr);
    EXPECT_NE(treeImage(*trees[2], "mainMenu/eye.png"), nullptr) << "step D";
    EXPECT_GT(field(treeImage(*trees[2], "mainMenu/3.png"), "opacity"), 0);

    // Play: the hub shown 1.0 s after the press.
    const Event* press = t.first("touch", shown->t, [](const Event& e) {
        return e.str("phase") == "up" && e.num("x") == 350 && e.num("y") == 342;
    });
    ASSERT_NE(press, nullptr);
    expectAt(t.scene("GamePlaySceneSelection", "shown"), press->t + 1.0, "the hub after play");
    expectAt(t.first("host_out", press->t, [](const Event& e) { return e.str("name") == "showAd"; }), press->t,
             "showAd at play");
}

TEST_P(WholeGame, IsOnMainIsReadBeforeItIsWrittenAndTheMusicNeverStops) {
    const TraceFile& t = *trace_;
    // Written true at each build, false at play; each visit's popup wrote its own keys first.
    EXPECT_EQ(storedValues("isOnMain"), (std::vector<long long>{1, 0, 1}));
    for (int visit = 0; visit < 2; ++visit) {
        const Event* enter = t.scene("MainMenu", "enter", visit);
        ASSERT_NE(enter, nullptr);
        const Event* popupWrite = t.first("kv_set", enter->t, [](const Event& e) { return e.str("key") == "isAdShowing"; });
        const Event* onMain = t.first("kv_set", enter->t, [](const Event& e) { return e.str("key") == "isOnMain"; });
        ASSERT_TRUE(popupWrite && onMain);
        EXPECT_LT(popupWrite, onMain) << "visit " << visit;
    }
    std::vector<const Event*> reads = t.all("kv", [](const Event& e) { return e.str("key") == "isOnMain"; });
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_TRUE(reads[0]->flag("value"));
    EXPECT_TRUE(reads[1]->flag("value"));

    // The music: started, looping, by each build of the main menu, never stopped or muted.
    std::vector<const Event*> music = t.all("music");
    ASSERT_EQ(music.size(), 2u);
    for (int visit = 0; visit < 2; ++visit) {
        EXPECT_EQ(music[static_cast<size_t>(visit)]->str("file"), "sounds/bg.mp3");
        EXPECT_TRUE(music[static_cast<size_t>(visit)]->flag("loop"));
        EXPECT_NEAR(music[static_cast<size_t>(visit)]->t, t.scene("MainMenu", "enter", visit)->t, 1e-9);
    }
    EXPECT_TRUE(t.all("music_stopped").empty());
    const double firstMusic = music[0]->t;
    EXPECT_TRUE(t.all("music_volume", [&](const Event& e) { return e.t >= firstMusic && e.num("value") != 1; }).empty());
}

// The messages to the host of each scene visit, as "name@seconds from its entry". What a
// scene's build and the press that left the scene before it send goes in the frame of the
// entry, at 0.
std::vector<std::pair<std::string, std::vector<std::string>>> hostMessagesByVisit(const TraceFile& t) {
    std::vector<std::pair<std::string, std::vector<std::string>>> visits;
    std::vector<std::string> building;  // sent in the frame of an entry, before it
    double entered = 0;
    const std::vector<Event>& events = t.events();
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (e.ev == "scene" && e.str("phase") == "enter") {
            visits.push_back({e.str("name"), std::move(building)});
            building.clear();
            entered = e.t;
            continue;
        }
        if (e.ev != "host_out") continue;
        size_t next = i + 1;
        while (next < events.size() && !(events[next].ev == "scene" && events[next].str("phase") == "enter"))
            ++next;
        if (next < events.size() && events[next].t - e.t < 1e-6) {
            building.push_back(e.str("name") + "@0.00");
        } else if (!visits.empty()) {
            char text[64];
            std::snprintf(text, sizeof text, "%s@%.2f", e.str("name").c_str(), e.t - entered);
            visits.back().second.push_back(text);
        }
    }
    return visits;
}

TEST_P(WholeGame, EveryHostMessageGoesAtItsMomentInEveryScene) {
    const TraceFile& t = *trace_;
    const auto visits = hostMessagesByVisit(t);
    ASSERT_EQ(visits.size(), 13u);
    using Messages = std::vector<std::string>;
    // The start rules of the local server give "load" 3; without them the default 5.
    const std::string bannerBack = network_ ? "@4.00" : "@6.00";
    // An activity: its scale (no height known, banners allowed), the ad cover with the banner
    // hidden and the interstitial asked for, the exit dialog's banner state hidden again under
    // the cover; the interstitial at 2 s, the banner back when the bar is full.
    const Messages activity = {
        "loadAdMobBanner@0.00",        "hideAd@0.00", "requestAdMobInterstitial@0.00", "showAd@0.00",
        "loadAdMobBanner@0.00",        "hideAd@0.00", "loadAdMobInterstitial@2.00",    "showAd" + bannerBack,
        "loadAdMobBanner" + bannerBack};
    std::vector<std::pair<std::string, Messages>> expected = {
        {"Policy", {}},
        {"Splash", {}},
        {"MainMenu", {"hideAd@0.00"}},
        // Play asks for a banner and shows it; the hub's scale and exit dialog ask again. Next
        // pressed within 4 s: no interstitial on this visit.
        {"GamePlaySceneSelection",
         {"loadAdMobBanner@0.00", "showAd@0.00", "loadAdMobBanner@0.00", "showAd@0.00",
          "loadAdMobBanner@0.00"}},
    };
    for (const Activity& a : kActivities) expected.push_back({a.scene, activity});
    expected.push_back({"GamePlaySceneDressUp", {"showAd@0.00", "loadAdMobBanner@0.00"}});
    for (size_t v = 0; v < expected.size(); ++v) {
        SCOPED_TRACE(expected[v].first);
        ASSERT_EQ(visits[v].first, expected[v].first);
        EXPECT_EQ(visits[v].second, expected[v].second);
    }

    // The photo: the exit dialog's banner state, and "savePhoto" in the frame of the save capture.
    ASSERT_EQ(visits[11].first, "GamePlaySceneSnapShot");
    const double photoAt = t.scene("GamePlaySceneSnapShot", "enter")->t;
    // Dress-up's capture lies in the frame of the entry; the save's comes after.
    const Event* capture = t.first("capture", photoAt + 1e-3);
    ASSERT_NE(capture, nullptr);
    ASSERT_TRUE(capture->flag("ok"));
    char saved[64];
    std::snprintf(saved, sizeof saved, "savePhoto@%.2f", capture->t - photoAt);
    EXPECT_EQ(visits[11].second, (Messages{"showAd@0.00", "loadAdMobBanner@0.00", saved}));

    // The main menu again: hidden at the build, hidden when the exit panel opens (the second
    // back key; the first sends the popup's panel out) and when "no" closes it.
    ASSERT_EQ(visits[12].first, "MainMenu");
    const Event* again = t.scene("MainMenu", "enter", 1);
    std::vector<const Event*> keys = t.all("key", [&](const Event& e) { return e.t > again->t; });
    ASSERT_EQ(keys.size(), 2u);
    const Event* no = t.first("touch", keys[1]->t, [](const Event& e) { return e.str("phase") == "down"; });
    ASSERT_NE(no, nullptr);
    char opened[64], closed[64];
    std::snprintf(opened, sizeof opened, "hideAd@%.2f", keys[1]->t - again->t);
    std::snprintf(closed, sizeof closed, "hideAd@%.2f", no->t - again->t);
    EXPECT_EQ(visits[12].second, (Messages{"hideAd@0.00", opened, closed}));
}

TEST_P(WholeGame, TheFrontDoorsPanelsComeAndGo) {
    const TraceFile& t = *trace_;
    std::vector<const Event*> trees = t.all("tree");
    ASSERT_GE(trees.size(), 4u);
    const Event& atEnd = *trees.back();
    json_t* exitText = treeNode(atEnd, "text");
    ASSERT_NE(exitText, nullptr);
    EXPECT_NEAR(field(exitText, "y"), 480, 0.01) << "the exit panel is in";
    std::vector<std::string> urls;
    for (const Event* e : t.all("url")) urls.push_back(e->str("url"));
    if (!network_) {
        // The privacy panel was in at the first dump; the plain panel has no promotion.
        json_t* modal = treeNode(*trees[0], "modal");
        ASSERT_NE(modal, nullptr);
        EXPECT_NEAR(field(modal, "y"), 480, 0.01) << "the privacy panel came in";
        EXPECT_EQ(treeNode(atEnd, "exitAd_0"), nullptr);
        EXPECT_TRUE(urls.empty());
        EXPECT_TRUE(t.all("http").empty()) << "no network, no request";
    } else {
        // The start promotion slid in over the menu.
        json_t* ad = treeNode(*trees[0], "ad");
        ASSERT_NE(ad, nullptr);
        EXPECT_EQ(field(ad, "opacity"), 255);
        EXPECT_NEAR(field(ad, "y"), 480, 0.01);
        // The strip's tap opened the store page of the tile shown: the tiles change every 0.7 s
        // from the start rules' answer.
        const Event* answer = nullptr;
        for (const Event* e : t.all("http_done"))
            if (e->str("url").find("start_universal_portrait.txt") != std::string::npos &&
                e->t >= t.scene("MainMenu", "enter")->t - 1e-9) {
                answer = e;
                break;
            }
        ASSERT_NE(answer, nullptr);
        const Event* stripTap = t.first("touch", 0, [](const Event& e) {
            return e.str("phase") == "down" && e.num("x") == 90 && e.num("y") == 860;
        });
        ASSERT_NE(stripTap, nullptr);
        const std::vector<std::string> apps = {"net.rezuduvevovezore.CandyBakery", "net.rezuduvevovezore.PetSalon",
                                               "net.rezuduvevovezore.IceCreamTruck",
                                               "net.rezuduvevovezore.PrincessCastle"};
        const int shown = static_cast<int>(std::floor((stripTap->t - answer->t + 1e-6) / 0.7)) % 4;
        ASSERT_FALSE(urls.empty());
        EXPECT_EQ(urls.front(), kStore + apps[static_cast<size_t>(shown)]);
        EXPECT_EQ(urls.size(), 1u);
        // The exit panel on the main menu shows the two promoted apps.
        json_t* left = treeNode(atEnd, "exitAd_0");
        json_t* right = treeNode(atEnd, "exitAd_1");
        ASSERT_TRUE(left && right);
        for (json_t* tile : {left, right}) {
            const char* img = json_string_value(json_object_get(tile, "image"));
            ASSERT_NE(img, nullptr);
            EXPECT_NE(std::string(img).find("exitImage.png"), std::string::npos);
            EXPECT_EQ(field(tile, "w"), 200);
        }
    }
}

TEST_P(WholeGame, TheRunLeavesAContactSheetOfTheWholeGame) {
    std::string command = "montage -font '" + std::string(std::getenv("SPARKLE_BUILD")) +
                          "/assets/fonts/ARLRDBD_0.TTF' -pointsize 14 -background '#202020' -fill white"
                          " -tile 6x -geometry 240x360+12+8";
    for (const auto& [file, label] : sheetShots()) {
        ASSERT_TRUE(fs::exists(dir_ / file)) << file;
        command += " -label '" + label + "' '" + (dir_ / file).string() + "'";
    }
    const fs::path sheet = fs::path(std::getenv("SPARKLE_BUILD")) / "e2e" /
                           (network_ ? "game-contact-sheet-network.png" : "game-contact-sheet.png");
    command += " '" + (dir_ / "sheet.png").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::rename(dir_ / "sheet.png", sheet);
}

INSTANTIATE_TEST_SUITE_P(Play, WholeGame, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Network" : "Offline"; });

}  // namespace
