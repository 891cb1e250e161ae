// The random-input exerciser over the real program: short seeds from a fresh install, without
// network and against the local promotion server, must hold every check (and their traces
// are checked again here); a run on an asset pack with a picture missing must fail, name the
// seed and the event, and leave a replay script, shrunk on request, that the headless runner
// replays into the same fault; the faults the exerciser found stay mended; and a script's
// relaunch line starts the game again on the same store after it has ended itself.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/sqlite/SqliteStore.h"
#include "tests/e2e/E2eSupport.h"
#include "tools/promo-server/PromoServer.h"

namespace {

using namespace e2e;

// The program's output and error streams go to stdout.txt and stderr.txt in `cwd`.
int runCaptured(const std::vector<std::string>& args, const fs::path& cwd) { return runSparkle(args, cwd, true); }

struct Seed {
    uint64_t seed;
    bool network;
    bool coinsAtTop = false;  // the store starts a few coins short of the largest 32-bit total
};
void PrintTo(const Seed& s, std::ostream* os) {
    *os << "seed " << s.seed << (s.network ? " with network" : "")
        << (s.coinsAtTop ? " at the top coin total" : "");
}

class MonkeySeed : public ::testing::TestWithParam<Seed> {};

// A few short seeds; the long run (scripts/monkey) does many long ones.
#ifdef SPARKLE_UNDER_EMULATION
constexpr long kEvents = 500;  // an emulated processor is several times slower
#else
constexpr long kEvents = 1500;
#endif
constexpr long long kTopCoins = 2147483647;

TEST_P(MonkeySeed, HoldsEveryCheck) {
    const Seed s = GetParam();
    fs::path dir = freshDir("monkey-" + std::to_string(s.seed) + (s.network ? "-network" : ""));
    if (s.coinsAtTop) engine::SqliteStore((dir / "data").string()).setInt("kCollectedCoins", kTopCoins - 12);
    std::vector<std::string> args = {"--headless",
                                     "--monkey",
                                     std::to_string(kEvents),
                                     "--seed",
                                     std::to_string(s.seed),
                                     "--data",
                                     "data",
                                     "--trace",
                                     "trace.jsonl"};
    promo::PromoServer server;
    if (s.network) {
        promo::ServerOptions options;
        options.root = PROMO_SERVER_FIXTURE_DIR;
        std::string error;
        ASSERT_TRUE(server.start(options, &error)) << error;
        for (const char* flag : {"--promo-host", "--privacy-host"}) {
            args.push_back(flag);
            args.push_back(server.baseUrl());
        }
    }
    const int status = runCaptured(args, dir);
    server.stop();
    const std::string out = readText(dir / "stdout.txt");
    ASSERT_EQ(status, 0) << readText(dir / "stderr.txt") << out;
    EXPECT_NE(out.find("monkey: seed " + std::to_string(s.seed) + ": " + std::to_string(kEvents) + " events"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("monkey: every check held"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / ("monkey-" + std::to_string(s.seed) + ".script")))
        << "a run that held leaves no script";

    // The trace, read on its own: JSON throughout, nothing missing, the coins never fall, and
    // the game got past the front screens.
    TraceFile trace(dir / "trace.jsonl");
    EXPECT_TRUE(trace.badLines().empty()) << trace.badLines().front();
    EXPECT_TRUE(trace.all("missing").empty());
    long long coins = 0;
    int collections = 0;
    for (const Event* e :
         trace.all("kv_set", [](const Event& e) { return e.str("key") == "kCollectedCoins"; })) {
        EXPECT_GE(e->integer("value"), coins);
        EXPECT_LE(e->integer("value"), kTopCoins);
        coins = e->integer("value");
        ++collections;
    }
    if (s.coinsAtTop && collections >= 3) {
        EXPECT_EQ(coins, kTopCoins) << "the collections stop at the largest total";
    }
    std::set<std::string> scenes;
    for (const Event* e : trace.all("scene")) scenes.insert(e->str("name"));
    EXPECT_GE(scenes.size(), 6u);
    EXPECT_TRUE(scenes.count("GamePlaySceneSelection"));
    if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeySeed,
                         ::testing::Values(Seed{1, false}, Seed{2, false}, Seed{3, false}, Seed{4, false},
                                           Seed{5, true}, Seed{6, true}, Seed{7, false, true}),
                         [](const ::testing::TestParamInfo<Seed>& p) {
                             return "seed" + std::to_string(p.param.seed) +
                                    (p.param.network ? "_network" : "") +
                                    (p.param.coinsAtTop ? "_top_coins" : "");
                         });

// The events of an exerciser's script, counted by their marks.
size_t eventsIn(const std::string& script) {
    size_t n = 0;
    for (size_t at = script.find("# event "); at != std::string::npos; at = script.find("# event ", at + 1))
        ++n;
    return n;
}

TEST(Monkey, AFaultIsReportedAndItsShrunkScriptReplaysIt) {
    fs::path dir = freshDir("monkey-fault");
    // The generated pack without the hub's background, its manifest saying so (a pack that
    // lacks a file its manifest lists does not start at all).
    fs::copy(fs::path(std::getenv("SPARKLE_BUILD")) / "assets", dir / "assets", fs::copy_options::recursive);
    fs::remove(dir / "assets" / "Selection" / "bg.png");
    {
        std::istringstream lines(readText(dir / "assets" / "pack.manifest"));
        std::string kept, line;
        while (std::getline(lines, line))
            if (!line.ends_with(" Selection/bg.png")) kept += line + "\n";
        std::ofstream(dir / "assets" / "pack.manifest", std::ios::binary | std::ios::trunc) << kept;
    }
    const std::vector<std::string> common = {"--headless", "--seed", "2", "--assets", "assets"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = common;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };

    // As found: the whole run up to the fault.
    ASSERT_EQ(
        runCaptured(with({"--monkey", "400", "--data", "found", "--monkey-replay", "found.script"}), dir), 1);
    const std::string err = readText(dir / "stderr.txt");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m,
                                  std::regex("monkey: seed 2, event ([0-9]+): missing: the asset "
                                             "\"Selection/bg.png\" is missing; replay: found.script")))
        << err;
    const size_t failedAt = std::stoul(m[1]);
    const std::string found = readText(dir / "found.script");
    EXPECT_EQ(eventsIn(found), failedAt);
    EXPECT_NE(found.find("# failed at event " + std::to_string(failedAt) + ": missing: "), std::string::npos);
    EXPECT_NE(readText(dir / "stdout.txt").find("monkey: failed at event " + std::to_string(failedAt)),
              std::string::npos);

    // Shrunk: fewer events that still fail the same way, on a store like the one the run had.
    ASSERT_EQ(runCaptured(with({"--monkey", "400", "--data", "shrunk", "--monkey-shrink", "--monkey-replay",
                                "shrunk.script"}),
                          dir),
              1);
    const std::string shrunk = readText(dir / "shrunk.script");
    EXPECT_NE(readText(dir / "stdout.txt")
                  .find("monkey: shrunk the failing run from " + std::to_string(failedAt) + " to"),
              std::string::npos);
    EXPECT_GT(eventsIn(shrunk), 0u);
    EXPECT_LT(eventsIn(shrunk), failedAt);
    EXPECT_NE(shrunk.find("--script shrunk.script"), std::string::npos) << "the header says how to replay it";

    // The headless runner replays it into the same fault.
    ASSERT_EQ(runCaptured(
                  with({"--data", "replayed", "--script", "shrunk.script", "--trace", "replay.jsonl"}), dir),
              0);
    TraceFile replay(dir / "replay.jsonl");
    EXPECT_EQ(
        replay.all("missing", [](const Event& e) { return e.str("file") == "Selection/bg.png"; }).size(), 1u);
    if (!HasFailure()) fs::remove_all(dir);
}

TEST(Monkey, APhotoThatCannotBeWrittenStillLeadsToThePhotoAndOn) {
    fs::path dir = freshDir("monkey-photo");
    // A folder where the photo goes: the capture cannot write it.
    for (const char* store : {"replayed", "exercised"})
        fs::create_directories(dir / store / "GalleryImageName.png");
    ASSERT_EQ(runCaptured(
                  {"--headless", "--start-scene", "GamePlaySceneDressUp", "--seed", "1", "--data", "replayed",
                   "--script", e2eScript("monkey_capture_fails.script").string(), "--trace", "trace.jsonl"},
                  dir),
              0);
    TraceFile trace(dir / "trace.jsonl");
    const Event* capture = trace.first("capture", 0);
    ASSERT_NE(capture, nullptr);
    EXPECT_FALSE(capture->flag("ok"));
    const Event* photo = trace.scene("GamePlaySceneSnapShot", "enter");
    ASSERT_NE(photo, nullptr) << "the camera led nowhere";
    EXPECT_NEAR(photo->t, capture->t, kTolerance);
    EXPECT_EQ(trace.scene("GamePlaySceneDressUp", "enter", 1), nullptr) << "dress-up started again";
    // Save fails as well: nothing goes to the host, and home still leads on.
    const Event* save = trace.first("capture", capture->t + 1e-3);
    ASSERT_NE(save, nullptr) << "save was not there to press";
    EXPECT_FALSE(save->flag("ok"));
    EXPECT_TRUE(trace.all("host_out", [](const Event& e) { return e.str("name") == "savePhoto"; }).empty());
    EXPECT_NE(trace.scene("MainMenu", "enter"), nullptr) << "home did not lead on";

    // And the exerciser that found it holds over the same store.
    EXPECT_EQ(runCaptured({"--headless", "--start-scene", "GamePlaySceneDressUp", "--monkey", "600", "--seed",
                           "1", "--data", "exercised"},
                          dir),
              0)
        << readText(dir / "stderr.txt");
    if (!HasFailure()) fs::remove_all(dir);
}

TEST(Monkey, ARelaunchLineStartsTheGameAgainOnTheSameStore) {
    fs::path dir = freshDir("monkey-relaunch");
    // The main menu's plain exit panel: back closes the privacy panel, back opens the exit
    // panel, its "yes" ends the game; then the game is launched again.
    std::ofstream(dir / "relaunch.script")
        << "wait 7.5\nkey back\nwait 0.7\nkey back\nwait 0.7\ntap 200 360\nwait 1\n"
           "relaunch\nwait 1\nkv isOnMain\n";
    ASSERT_EQ(runCaptured({"--headless", "--seed", "7", "--data", "data", "--script", "relaunch.script",
                           "--trace", "trace.jsonl"},
                          dir),
              0)
        << "the second launch did not end itself";
    TraceFile trace(dir / "trace.jsonl");
    ASSERT_EQ(trace.all("exit").size(), 1u);
    EXPECT_EQ(trace.all("exit")[0]->integer("code"), 0);
    const auto policies = trace.all(
        "scene", [](const Event& e) { return e.str("name") == "Policy" && e.str("phase") == "enter"; });
    ASSERT_EQ(policies.size(), 2u);
    EXPECT_LT(trace.all("exit")[0], policies[1]) << "the second launch follows the exit";
    auto kv = trace.all("kv");
    ASSERT_EQ(kv.size(), 1u);
    EXPECT_TRUE(kv[0]->flag("value")) << "the main menu's key of the first launch is still stored";
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
