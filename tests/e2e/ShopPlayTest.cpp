// Plays a whole order in the jewelry shop through the headless runner and checks, from the
// trace, what must happen and when (within one frame): sounds, coin totals, the popup for
// level 1 and the next button's sway. The run's screenshots are kept with a contact sheet.

#include <gtest/gtest.h>
#include <jansson.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/FileSystem.h"
#include "engine/render/Image.h"

#include "tests/e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;
constexpr double kFrame = 1.0 / 30;
// The extra 1e-6 lets an event exactly one frame off pass despite floating-point rounding.
constexpr double kTolerance = kFrame + 1e-6;

// A cheap view of one trace line. Copies share the json pointer without counting a reference, so
// none may be used after its Trace is gone.
struct Event {
    double t = 0;
    std::string ev;
    json_t* json = nullptr;  // owned by the Trace
    // Absent keys and values of another type read as an empty string here, as 0 in num() and as
    // false in flag(). A predicate that looks for 0 or false therefore also matches events lacking
    // the key.
    std::string str(const char* key) const {
        json_t* v = json_object_get(json, key);
        return json_is_string(v) ? json_string_value(v) : std::string();
    }
    double num(const char* key) const { return json_number_value(json_object_get(json, key)); }
    bool flag(const char* key) const { return json_is_true(json_object_get(json, key)); }
};

// Holds the parsed lines in file order. The list does not change after construction, so the Event
// pointers the searches return stay good for as long as the Trace lives. Null means nothing
// matched.
class Trace {
public:
    // A file that cannot be opened gives no events and no bad lines, so an empty badLines() alone
    // does not prove that a run took place; the cases also look for events that must be there.
    explicit Trace(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            json_error_t err;
            json_t* j = json_loads(line.c_str(), 0, &err);
            if (!j) {
                bad_.push_back(line);
                continue;
            }
            // The reference from json_loads passes to the list here and is given up in the
            // destructor.
            events_.push_back({json_number_value(json_object_get(j, "t")),
                               json_string_value(json_object_get(j, "ev")) ? json_string_value(json_object_get(j, "ev")) : "",
                               j});
        }
    }
    ~Trace() {
        for (auto& e : events_) json_decref(e.json);
    }
    const std::vector<Event>& events() const { return events_; }
    const std::vector<std::string>& badLines() const { return bad_; }

    // The first event of `kind` after `from` that matches.
    template <class Pred>
    const Event* first(const std::string& kind, double from, Pred pred) const {
        // `from` is inclusive, and the 1e-9 keeps an event at that very moment from being lost to
        // rounding. The scan goes in file order and stops at the first match.
        for (const auto& e : events_)
            if (e.ev == kind && e.t >= from - 1e-9 && pred(e)) return &e;
        return nullptr;
    }
    // Without `loop` either kind of playback matches. The shop plays selection-on-design.mp3 once
    // and later as a loop, and only this argument tells the two apart.
    const Event* effect(const std::string& file, double from, std::optional<bool> loop = std::nullopt) const {
        return first("effect", from, [&](const Event& e) {
            return e.str("file") == file && (!loop || e.flag("loop") == *loop);
        });
    }
    // Compares exactly, which works because whole-number coordinates such as 481 have the same
    // value in float and double.
    const Event* touchDown(float x, float y) const {
        return first("touch", 0, [&](const Event& e) {
            return e.str("phase") == "down" && e.num("x") == x && e.num("y") == y;
        });
    }
    // `value` is the new total, not the amount added: two collections of 5 are looked up as 5 and
    // then 10.
    const Event* coinsStored(int value, double from) const {
        return first("kv_set", from, [&](const Event& e) {
            return e.str("key") == "kCollectedCoins" && json_integer_value(json_object_get(e.json, "value")) == value;
        });
    }

private:
    std::vector<Event> events_;
    std::vector<std::string> bad_;
};

using e2e::runSparkle;

// Puts the pictures side by side at half size, in one row.
bool writeContactSheet(const std::vector<fs::path>& shots, const fs::path& out) {
    std::vector<engine::Image> images;
    for (const auto& p : shots) {
        auto bytes = engine::readWholeFile(p.string());
        if (!bytes) return false;
        auto img = engine::decodePng(*bytes);
        if (!img) return false;
        images.push_back(std::move(*img));
    }
    if (images.empty()) return false;
    // Each cell takes its size from the first picture, and the loops below read that area from
    // every picture, so all must share one size. An odd last row or column is dropped.
    const int w = images[0].width / 2, h = images[0].height / 2, gap = 8;
    // With six pictures and w = 100 the sheet is 6 * 108 + 8 = 656 wide; the last picture starts
    // at 8 + 5 * 108 = 548 and ends at 648, leaving the same gap on the right.
    engine::Image sheet = engine::Image::blank(static_cast<int>(images.size()) * (w + gap) + gap, h + 2 * gap);
    for (size_t i = 0; i < sheet.pixels.size(); i += 4) sheet.pixels[i + 3] = 255;  // opaque black
    for (size_t k = 0; k < images.size(); ++k) {
        const engine::Image& src = images[k];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* d = sheet.row(y + gap) + (static_cast<size_t>(gap + k * (w + gap) + x)) * 4;
                for (int c = 0; c < 4; ++c) {
                    // Averages a 2 by 2 block per channel. The sum can reach 4 * 255 = 1020, too
                    // much for a byte, hence the int; dividing by 4 brings it back to at most 255.
                    int sum = src.at(2 * x, 2 * y)[c] + src.at(2 * x + 1, 2 * y)[c] + src.at(2 * x, 2 * y + 1)[c] +
                              src.at(2 * x + 1, 2 * y + 1)[c];
                    d[c] = static_cast<uint8_t>(sum / 4);
                }
            }
    }
    auto png = engine::encodePng(sheet);
    if (!png) return false;
    // Binary mode keeps the PNG bytes unchanged on every platform, and the temporary stream closes
    // at the end of this statement, so the caller can move the file at once.
    std::ofstream(out, std::ios::binary) << *png;
    return true;
}

// The play runs once for the suite and the cases only read its results, so they can run in any
// order or alone.
class ShopPlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One folder per test process: ctest may run this suite's cases side by side.
        sheet_ = fs::path(std::getenv("SPARKLE_BUILD")) / "e2e" / "shop-contact-sheet.png";
        dir_ = fs::path(std::getenv("SPARKLE_BUILD")) / "e2e" / ("shop-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::string script = std::string(std::getenv("SPARKLE_FIXTURES")) + "/../e2e/shop_play.script";
        // dir_ is also the working directory, and the contact sheet case looks for the shots
        // directly inside it.
        status_ = runSparkle({"--headless", "--start-scene", "GamePlaySceneJewleryShop", "--seed", "7", "--data",
                              (dir_ / "data").string(), "--trace", (dir_ / "trace.jsonl").string(), "--script",
                              script},
                             dir_);
        // Read only after the run has returned, when the trace is complete, and whatever the
        // status was, so each case can report what it finds.
        trace_ = new Trace((dir_ / "trace.jsonl").string());
    }
    static void TearDownTestSuite() {
        delete trace_;
        trace_ = nullptr;
        fs::remove_all(dir_);
    }
    // The ASSERT leaves only this helper, so a missing event is reported by name, its time is not
    // read, and the caller goes on to the next step.
    static void expectAt(const Event* e, double expected, const char* what) {
        ASSERT_NE(e, nullptr) << what << " never happened";
        EXPECT_NEAR(e->t, expected, kTolerance) << what;
    }
    static inline fs::path dir_;
    // Lies beside dir_, not in it, so the teardown leaves it in place.
    static inline fs::path sheet_;
    static inline int status_ = -1;
    static inline Trace* trace_ = nullptr;
};

TEST_F(ShopPlay, TheRunEndsCleanlyWithAValidTrace) {
    EXPECT_EQ(status_, 0);
    EXPECT_TRUE(trace_->badLines().empty()) << trace_->badLines().front();
    // Takes the first scene entered at all, so a run that opened another scene before the shop
    // fails on the name.
    const Event* enter = trace_->first("scene", 0, [](const Event& e) { return e.str("phase") == "enter"; });
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->str("name"), "GamePlaySceneJewleryShop");
    EXPECT_EQ(trace_->first("missing", 0, [](const Event&) { return true; }), nullptr) << "an asset is missing";
}

TEST_F(ShopPlay, EachStepSoundsAndPaysWhenItShould) {
    const Trace& t = *trace_;
    expectAt(t.effect("sounds/5th-scene-floor/speaking/start.mp3", 0), 0, "the opening line");

    // The taps are found by position, so these numbers must change together with the script's.
    const Event* prop1 = t.touchDown(481, 259);
    const Event* page = t.touchDown(111, 584);
    const Event* design = t.touchDown(174, 483);
    const Event* prop2 = t.touchDown(310, 303);
    // The times below are read through these pointers, so the case has to stop here if a tap is
    // absent.
    ASSERT_TRUE(prop1 && page && design && prop2);

    // The page corner only answers once the book has slid in (2.2 s after the tap on prop 1).
    expectAt(t.effect("sounds/3rd-scene-call/Page Turn Sounds.mp3", page->t), page->t, "the page turn");

    // Times count from the tap, not from the start of the run, so a longer wait earlier in the
    // script shifts nothing here. For a tap at 10.0 the design sounds at 10.5 and the coins are
    // stored at 12.0.
    const double d = design->t;
    expectAt(t.effect("sounds/3rd-scene-call/selection-on-design.mp3", d, false), d + 0.5, "the design is chosen");
    expectAt(t.coinsStored(5, d), d + 2.0, "the first coin collection");
    expectAt(t.effect("sounds/completion.mp3", d), d + 2.1, "the first coin's burst");
    expectAt(t.effect("sounds/coins.mp3", d), d + 3.3, "the first coin drops");
    expectAt(t.effect("sounds/3rd-scene-call/selection-on-design.mp3", d, true), d + 3.0, "prop 2 armed");

    const double p = prop2->t;
    expectAt(t.first("effects_stopped", p, [](const Event&) { return true; }), p + 0.3, "the loop stops");
    expectAt(t.effect("sounds/3rd-scene-call/speaking-popups/plz_make_this.mp3", p), p + 1.1, "the request");
    expectAt(t.coinsStored(10, p), p + 5.3, "the second coin collection");
    expectAt(t.effect("sounds/level/level1.mp3", p), p + 6.3, "the popup's voice line");
    // The same file also sounds for a coin's burst, so the search starts at the voice line; from
    // `p` it could stop at an earlier one.
    expectAt(t.effect("sounds/completion.mp3", p + 6.3), p + 9.8, "the popup's finish");
}

TEST_F(ShopPlay, ThePopupShowsLevelOneAndTheNextButtonSways) {
    const Event* tree = trace_->first("tree", 0, [](const Event&) { return true; });
    ASSERT_NE(tree, nullptr);
    json_t* nodes = json_object_get(tree->json, "nodes");
    bool levelPicture = false, swaying = false;
    size_t i;
    json_t* n;
    json_array_foreach(nodes, i, n) {
        const char* image = json_string_value(json_object_get(n, "image"));
        if (!image) continue;
        std::string img = image;
        if (img == "coinSystem/text/levelCount/1.png") levelPicture = true;
        // Swaying means exactly one running action and an x between 570 and 590; the extra 0.001
        // absorbs rounding at the ends of the swing.
        if (img == "next_btn.png" && json_integer_value(json_object_get(n, "actions")) == 1 &&
            std::fabs(json_number_value(json_object_get(n, "x")) - 580) <= 10.001)
            swaying = true;
    }
    EXPECT_TRUE(levelPicture);
    EXPECT_TRUE(swaying);
    // This is the total read back from the store, while the timing case checks the moments it was
    // written.
    const Event* coins = trace_->first("kv", 0, [](const Event& e) { return e.str("key") == "kCollectedCoins"; });
    ASSERT_NE(coins, nullptr);
    EXPECT_EQ(json_integer_value(json_object_get(coins->json, "value")), 10);
}

TEST_F(ShopPlay, TheShotsAlongThePlayMakeAContactSheet) {
    std::vector<fs::path> shots;
    // The order here is the order from left to right on the sheet.
    for (const char* name : {"shop-0-start.png", "shop-1-book-in.png", "shop-2-page-turned.png", "shop-3-tick.png",
                             "shop-4-speech-bubble.png", "shop-5-popup.png"}) {
        ASSERT_TRUE(fs::exists(dir_ / name)) << name;
        shots.push_back(dir_ / name);
    }
    // Written in this process's own folder first; the rename then replaces an older sheet in one
    // step, so cases running side by side do not write into the same file.
    ASSERT_TRUE(writeContactSheet(shots, dir_ / "contact-sheet.png"));
    // Kept in the build folder for people to look at.
    fs::rename(dir_ / "contact-sheet.png", sheet_);
}

}  // namespace
