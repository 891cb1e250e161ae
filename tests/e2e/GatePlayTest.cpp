// The grown-up gate played through the real program with the parental_gate setting on: the
// exit dialog's rate-us link waits behind the gate, a wrong answer opens nothing, and the
// right answer opens exactly one store page. The sum is read from the first run's dump; the
// second run, with the same seed, answers it.

#include <gtest/gtest.h>
#include <jansson.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/ads/ParentalGate.h"
#include "tools/promo-server/PromoServer.h"

#include "tests/e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;

// Drives the built program twice with one script and judges it by the trace it writes. The fixture
// starts a local promo server and a directory that both runs use; play() writes the settings and
// script, runs the program and turns the JSON-lines trace into an Outcome. The test parses the sum
// out of the first Outcome, turns it into keypad taps, and appends them to the same script for the
// second run. The runs must go in that order, since the taps depend on the first question.
const char* const kOwnStorePage = "market://details?id=net.rezuduvevovezore.SparkleAtelier";

using e2e::runSparkle;

struct Event {
    double t;
    std::string ev;
    std::string text;  // url, file or log text
};

struct Outcome {
    int status = -1;
    std::vector<Event> events;
    std::vector<std::string> questions;  // the gate's question in each dump
    std::vector<std::string> bad;
};

// The number a word of numberInWords() stands for, or nothing.
std::optional<int> numberFromWords(const std::string& words) {
    // Searches backwards through numberInWords() itself, so the test needs no word table of its
    // own. The match is exact: a stray space or line break around the words gives nullopt.
    for (int n = 0; n <= 99; ++n)
        if (numberInWords(n) == words) return n;
    return std::nullopt;
}

class GatePlay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SPARKLE_WITH_CURL) GTEST_SKIP() << "built without an HTTP client (SPARKLE_CURL is off)";
        // The process id keeps test processes running at the same time out of each other's
        // directories.
        dir_ = fs::path(std::getenv("SPARKLE_BUILD")) / "e2e" / ("gate-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        promo::ServerOptions options;
        options.root = PROMO_SERVER_FIXTURE_DIR;
        options.images = std::string(PROMO_SERVER_FIXTURE_DIR) + "/images";
        std::string error;
        ASSERT_TRUE(server_.start(options, &error)) << error;
    }
    // Also runs when SetUp skips or fails, so the server may not have been started and dir_ may
    // still be empty.
    void TearDown() override {
        server_.stop();
        fs::remove_all(dir_);
    }

    // Runs a script with the gate on, on a fresh writable directory, and reads the trace.
    Outcome play(const std::string& name, const std::string& script) {
        fs::path work = dir_ / name;
        fs::create_directories(work / "data");
        std::ofstream(work / "data" / "settings.conf") << "parental_gate = on\n";
        std::ofstream(work / "play.script") << script;
        Outcome run;
        run.status = runSparkle({"--headless", "--start-scene", "GamePlaySceneSelection", "--seed", "7", "--promo-host",
                                 server_.baseUrl(), "--data", (work / "data").string(), "--trace",
                                 (work / "trace.jsonl").string(), "--script", (work / "play.script").string()},
                                work);
        std::ifstream in(work / "trace.jsonl");
        for (std::string line; std::getline(in, line);) {
            json_error_t err;
            json_t* e = json_loads(line.c_str(), 0, &err);
            if (!e) {
                // A line that isn't valid JSON is kept rather than dropped, so the test can show
                // it.
                run.bad.push_back(line);
                continue;
            }
            // A missing key or a value that isn't a string reads as "". The text is copied because
            // v belongs to e, which is released at the end of the loop body.
            auto str = [e](const char* key) {
                const char* v = json_string_value(json_object_get(e, key));
                return std::string(v ? v : "");
            };
            Event event{json_number_value(json_object_get(e, "t")), str("ev"), ""};
            if (event.ev == "url") event.text = str("url");
            if (event.ev == "effect" || event.ev == "missing") event.text = str("file");
            if (event.ev == "log") event.text = str("text");
            if (event.ev == "tree") {
                std::string question;
                size_t i;
                json_t* n;
                json_array_foreach(json_object_get(e, "nodes"), i, n) {
                    const char* nodeName = json_string_value(json_object_get(n, "name"));
                    const char* text = json_string_value(json_object_get(n, "text"));
                    if (nodeName && text && std::string(nodeName) == "question") question = text;
                }
                // Pushed for every dump, even with no question node on screen. An empty entry
                // therefore means the gate was not showing.
                run.questions.push_back(question);
            }
            run.events.push_back(event);
            json_decref(e);
        }
        return run;
    }

    fs::path dir_;
    promo::PromoServer server_;
};

TEST_F(GatePlay, AWrongAnswerOpensNothingAndTheRightOneOpensTheStorePageOnce) {
    std::ifstream in(std::string(std::getenv("SPARKLE_FIXTURES")) + "/../e2e/gate_play.script");
    std::stringstream text;
    text << in.rdbuf();
    const std::string script = text.str();
    ASSERT_FALSE(script.empty());

    Outcome first = play("fail", script);
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(first.questions.size(), 1u);
    for (const Event& e : first.events) EXPECT_NE(e.ev, "url") << "a link opened without the answer: " << e.text;

    // "Tap the answer:\nforty-two plus seventeen"
    const std::string& q = first.questions[0];
    // In the sample the line break is at 15 and " plus " at 25, so the first number is the 9
    // characters from 16, "forty-two", and the second starts at 25 + 6 = 31, "seventeen".
    size_t line = q.find('\n'), plus = q.find(" plus ");
    ASSERT_TRUE(line != std::string::npos && plus != std::string::npos) << q;
    std::optional<int> a = numberFromWords(q.substr(line + 1, plus - line - 1));
    std::optional<int> b = numberFromWords(q.substr(plus + 6));
    ASSERT_TRUE(a && b) << q;

    // The keypad: 1 to 9 in rows from the top, 0 under the middle column.
    auto keyAt = [](int digit) {
        // Rows run from the top down, so y grows upwards. For 8, (8 - 1) % 3 = 1 and (8 - 1) / 3 =
        // 2 give "320 280".
        const int columns[3] = {190, 320, 450}, rows[4] = {510, 395, 280, 165};
        if (digit == 0) return std::to_string(columns[1]) + " " + std::to_string(rows[3]);
        return std::to_string(columns[(digit - 1) % 3]) + " " + std::to_string(rows[(digit - 1) / 3]);
    };
    std::string answer = "\n# The answer, " + std::to_string(*a + *b) + ":\n";
    // Taps go from the leading digit on: 59 becomes "320 395" and then "450 280".
    for (char digit : std::to_string(*a + *b)) answer += "tap " + keyAt(digit - '0') + "\n";
    answer += "wait 1\ndump\n";

    // The answer comes after the unchanged script, so everything up to the question replays as
    // before.
    Outcome second = play("pass", script + answer);
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(second.bad.empty()) << second.bad.front();
    ASSERT_EQ(second.questions.size(), 2u);
    EXPECT_EQ(second.questions[0], q) << "the same seed draws the same sums";
    EXPECT_EQ(second.questions[1], "") << "the gate is gone after the answer";

    double wrong = -1, passed = -1;
    // The pointers stay valid because second.events is not changed after this.
    std::vector<const Event*> urls;
    int voiceLines = 0;
    for (const Event& e : second.events) {
        EXPECT_NE(e.ev, "missing") << e.text;
        // Comparing find() with 0 accepts the text only at the start of the log line.
        if (e.ev == "log" && e.text.find("grown-up gate: wrong answer") == 0) wrong = e.t;
        if (e.ev == "log" && e.text.find("grown-up gate: passed") == 0) passed = e.t;
        if (e.ev == "effect" && e.text == ParentalGate::kVoiceLine) ++voiceLines;
        if (e.ev == "url") urls.push_back(&e);
    }
    EXPECT_EQ(voiceLines, 2) << "one spoken line at each opening";
    ASSERT_GE(wrong, 0) << "the first attempt failed";
    // If the gate never logged a pass, passed is still -1 and this fails too.
    ASSERT_GT(passed, wrong);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0]->text, kOwnStorePage);
    // Equal times are accepted, as the link may open at the same trace time as the pass.
    EXPECT_GE(urls[0]->t, passed);
}

}  // namespace
