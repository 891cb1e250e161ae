// Every activity's scripted play, run through the headless runner: it must end cleanly with a
// valid trace, find every asset, pay its coin collections, end on its level's popup and play
// only sounds its scenes preload.

#include <gtest/gtest.h>
#include <jansson.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game/scene_base/SceneSounds.h"
#include "tests/e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;

// One row of the table at the end of the file. The scene's name also serves as the start scene,
// the name of the run's folder and the test's name suffix, so each row needs its own scene,
// spelled with letters, digits and underscores only.
struct Play {
    const char* script;
    const char* scene;
    int coins;  // the total after the play, from an empty store
    int level;
};

using e2e::runSparkle;

class ScriptedPlay : public ::testing::TestWithParam<Play> {};

TEST_P(ScriptedPlay, EndsOnItsLevelWithEveryCoinPaid) {
    const Play& p = GetParam();
    // The process id keeps test processes running side by side out of each other's folders.
    // Clearing the folder first matters because ids are reused: a store left behind would add its
    // coins to the total expected from an empty one.
    fs::path dir = fs::path(std::getenv("SPARKLE_BUILD")) / "e2e" / (std::string(p.scene) + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string script = std::string(std::getenv("SPARKLE_FIXTURES")) + "/../e2e/" + p.script;
    int status = runSparkle({"--headless", "--start-scene", p.scene, "--seed", "7", "--data", (dir / "data").string(),
                             "--trace", (dir / "trace.jsonl").string(), "--script", script},
                            dir);
    EXPECT_EQ(status, 0);

    std::ifstream in(dir / "trace.jsonl");
    std::string line;
    bool entered = false, levelPicture = false;
    // Stays -1 if the trace reports no total, which no row expects, so a play that never reads its
    // coins fails.
    long long coins = -1;
    std::vector<std::string> missing, bad;
    std::set<std::string> scenes, sounds;
    // For the shop play, level 1 gives "coinSystem/text/levelCount/1.png".
    const std::string levelImage = "coinSystem/text/levelCount/" + std::to_string(p.level) + ".png";
    while (std::getline(in, line)) {
        json_error_t err;
        json_t* e = json_loads(line.c_str(), 0, &err);
        if (!e) {
            // Kept for the failure message; reading goes on, so one bad line does not hide the
            // events after it.
            bad.push_back(line);
            continue;
        }
        // jansson returns null for an absent or non-string field, and a std::string must not be
        // built from null.
        std::string ev = json_string_value(json_object_get(e, "ev")) ? json_string_value(json_object_get(e, "ev")) : "";
        auto str = [&](const char* k) {
            const char* v = json_string_value(json_object_get(e, k));
            return std::string(v ? v : "");
        };
        if (ev == "scene" && str("name") == p.scene && str("phase") == "enter") entered = true;
        if (ev == "scene" && str("phase") == "enter") scenes.insert(str("name"));
        if (ev == "effect" || ev == "music") sounds.insert(str("file"));
        if (ev == "missing") missing.push_back(str("file"));
        // Later values overwrite earlier ones, so the total compared is the last one reported.
        if (ev == "kv" && str("key") == "kCollectedCoins") coins = json_integer_value(json_object_get(e, "value"));
        if (ev == "tree") {
            size_t i;
            json_t* n;
            // An event without "nodes" loops zero times. One match in any tree is enough, not just
            // in the last.
            json_array_foreach(json_object_get(e, "nodes"), i, n) {
                const char* img = json_string_value(json_object_get(n, "image"));
                if (img && levelImage == img) levelPicture = true;
            }
        }
        // Frees the whole event, including the strings borrowed from it; what is needed later was
        // copied above.
        json_decref(e);
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(bad.empty()) << bad.front();
    EXPECT_TRUE(entered);
    EXPECT_TRUE(missing.empty()) << missing.front();
    EXPECT_EQ(coins, p.coins);
    EXPECT_TRUE(levelPicture) << levelImage;
    // Every sound played was preloaded by a scene of the play, so its first play did not wait.
    for (const std::string& sound : sounds) {
        // A sound counts as listed if any scene entered during the play has it, not necessarily
        // the one that played it.
        bool listed = false;
        for (const std::string& scene : scenes)
            for (std::string_view s : soundsOfScene(scene)) listed |= s == sound;
        EXPECT_TRUE(listed) << sound << " is played but no scene of the play preloads it";
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Activities, ScriptedPlay,
                         ::testing::Values(Play{"shop_play.script", "GamePlaySceneJewleryShop", 10, 1},
                                           Play{"making_play.script", "GamePlaySceneJewleryMaking", 15, 2},
                                           Play{"machine_play.script", "GamePlayScene_4", 10, 3},
                                           Play{"pouring_play.script", "GamePlayScene_5", 30, 4},
                                           Play{"coinslot_play.script", "GamePlayScene_6", 10, 5},
                                           Play{"mirror_play.script", "GamePlayScene_7", 15, 6}),
                         [](const ::testing::TestParamInfo<Play>& param) { return std::string(param.param.scene); });

}  // namespace
