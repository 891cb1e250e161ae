/*
 * Plays the game with input drawn from a seed and stops at the first fault it notices, leaving a
 * script of the events it fed. explore() and replay() share one path: begin(), a loop of numbered
 * events, then finish(). An event becomes script text, which feed() writes to the replay file
 * before it parses and runs it on a Runner. Spots found in the scene tree give it places to aim
 * at, while traceLine() keeps the coin total, current scene and scene count that the checks
 * compare with. Plain globals mirror the event number, seed and file for the crash handlers, which
 * are armed once the file is open and disarmed before it closes.
 */
#include "shell/Monkey.h"

#include <fcntl.h>
#include <jansson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/platform/OutputFile.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Stage.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/Keys.h"
#include "shell/Script.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, Clang answers through __has_feature. The Clang test is nested
// because a preprocessor without __has_feature could not parse the call in one combined condition.
#define SPARKLE_MONKEY_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SPARKLE_MONKEY_SANITIZER 1
#endif
#endif
#ifdef SPARKLE_MONKEY_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace sparkle {
namespace {

// The stage's extent in the units that touches and world boxes use: scan() tests centres against
// it and point() clamps to it.
constexpr float kWidth = 640, kHeight = 960;
// The escape must change the scene within this many virtual seconds.
constexpr double kEscapeLimit = 15;
// Events between two escapes: a few hundred, drawn anew each time.
constexpr uint64_t kEscapeEvery = 200, kEscapeSpread = 201;
// Nodes with this picture become Hint spots, the places where drag-piece likes to drop. They are
// listed even while hidden.
constexpr const char* kHintImage = "circle.png";

// Menu items are told apart by picture alone, so a navigation button with a new image file has to
// be added here, or escape() will not press it.
bool isNav(const std::string& image) {
    return image == "back_btn.png" || image == "next_btn.png" || image == "home.png" ||
           image == "mainMenu/play_btn.png";
}

// Matches the node's name, not its picture. escape() depends on "no" being in this list to dismiss
// an exit panel.
bool isPanelButton(const std::string& name) {
    static const char* const kNames[] = {"yes",   "no",    "rateus", "exitAd_0",  "exitAd_1",
                                         "cross", "btnOk", "link",   "privacyBtn"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

// A failure's detail ends up in a "#" marker line of the replay script; a line break inside it
// would make the remainder read as script commands.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// ---- the crash report: async-signal-safe, from state kept ready in plain globals

volatile sig_atomic_t gArmed = 0;
// Copied from event_ at the start of each event, because a signal handler cannot reach into the
// Monkey object.
volatile long gEvent = 0;
// Borrowed from Monkey, which closes it; -1 means there is no file to write the marker to.
int gReplayFd = -1;
char gSeed[24] = "";
char gReplayPath[1024] = "";

// Carries on after a short write and gives up silently at the first failure. It uses nothing but
// strlen and write, so the crash handlers can call it too.
void writeAll(int fd, const char* text) {
    size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = ::write(fd, text, n);
        if (w <= 0) return;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

// Digits come out lowest first and are then reversed: 305 is gathered as 5, 0, 3. The do loop
// makes 0 print as "0", and the longest 64-bit value, 20 digits, fits the 24-byte buffers with its
// terminator.
void formatWhole(char* out, unsigned long long v) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n] = '\0';
}

// Runs inside a signal handler, where allocation or stdio could deadlock on a lock the interrupted
// code holds; hence the stack buffer and the bare writes. The marker has the same shape as the one
// finish() writes, so readMonkeyScript() reads both.
void reportCrash(const char* what) {
    if (!gArmed) return;
    // Cleared first, so one death gives one report even when the sanitizer's callback is followed
    // by SIGABRT, or when reporting itself faults.
    gArmed = 0;
    char event[24];
    formatWhole(event, static_cast<unsigned long long>(gEvent));
    if (gReplayFd >= 0) {
        writeAll(gReplayFd, "# failed at event ");
        writeAll(gReplayFd, event);
        writeAll(gReplayFd, ": crash: ");
        writeAll(gReplayFd, what);
        writeAll(gReplayFd, "\n");
    }
    writeAll(2, "sparkle: monkey: seed ");
    writeAll(2, gSeed);
    writeAll(2, ", event ");
    writeAll(2, event);
    writeAll(2, ": crash: ");
    writeAll(2, what);
    writeAll(2, "; replay: ");
    writeAll(2, gReplayPath);
    writeAll(2, "\n");
}

void onFatalSignal(int sig) {
    const char* what = sig == SIGSEGV  ? "SIGSEGV"
                       : sig == SIGBUS ? "SIGBUS"
                       : sig == SIGFPE ? "SIGFPE"
                       : sig == SIGILL ? "SIGILL"
                                       : "SIGABRT";
    reportCrash(what);
    // With the default action back in place, the raised signal ends the process as it would have
    // without the handler, so the parent still sees the true cause of death.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

#ifdef SPARKLE_MONKEY_SANITIZER
void onSanitizerDeath() {
    reportCrash("sanitizer report (see above)");
}
#endif

// Fills the globals before setting gArmed, so a handler never reports from half-written state.
// Later runs in the same process only refresh the globals; the handlers are installed once.
void armCrashReport(int fd, uint64_t seed, const std::string& replay) {
    gReplayFd = fd;
    formatWhole(gSeed, seed);
    std::snprintf(gReplayPath, sizeof gReplayPath, "%s", replay.c_str());
    gEvent = 0;
    gArmed = 1;
    static bool installed = false;
    if (installed) return;
    installed = true;
    // With a sanitizer its own handlers report faults and then call back here; SIGABRT
    // (a failed assertion) is not theirs.
#ifdef SPARKLE_MONKEY_SANITIZER
    __sanitizer_set_death_callback(onSanitizerDeath);
    const int signals[] = {SIGABRT};
#else
    const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
#endif
    for (int sig : signals) {
        struct sigaction sa {};
        sa.sa_handler = onFatalSignal;
        sigemptyset(&sa.sa_mask);
        // The handler is dropped as it is entered, so a second fault of the same kind cannot loop
        // back into it.
        sa.sa_flags = SA_RESETHAND;
        sigaction(sig, &sa, nullptr);
    }
}

// Leaves the handlers installed: a later crash still kills the process, but nothing is reported
// and the closed descriptor is not written to.
void disarmCrashReport() {
    gArmed = 0;
    gReplayFd = -1;
}

// Opens `path` for writing as a regular file: made or emptied, never through a link, and
// never anything that is not a regular file.
int openRegularFile(const std::string& path, std::string& why) {
    if (!engine::replaceableFile(path, &why)) return -1;
    struct stat st {};
    // The flags hold the rule at the moment of opening, whatever happened to the path since the
    // check above: O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps a FIFO
    // with no reader from hanging the open.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "it is not a regular file";
        return -1;
    }
    return fd;
}

// Walks the tree depth first, handing down visibility and the product of opacities, so a node
// under a hidden or faded parent counts as hidden itself. Two nested nodes at opacity 128 give
// about 0.25, which is still seen; the limit is 0.05.
void scan(engine::Node* n, bool visible, float alpha, std::vector<MonkeySpot>& out) {
    visible = visible && n->isVisible();
    alpha *= static_cast<float>(n->opacity()) / 255.0f;
    const engine::Size size = n->contentSize();
    // The box is in world coordinates, so scaling and moving of the parents are already in it.
    const engine::Rect box = n->worldTransform().applyToRect({0, 0, size.width, size.height});
    const float cx = box.origin.x + box.size.width / 2, cy = box.origin.y + box.size.height / 2;
    // The centre must lie on the stage, since that is where drags start and taps cluster. Boxes
    // under 4 units either way are too small to aim at.
    const bool onScreen =
        cx >= 0 && cx <= kWidth && cy >= 0 && cy <= kHeight && box.size.width >= 4 && box.size.height >= 4;
    const bool seen = visible && alpha > 0.05f && onScreen;
    using K = MonkeySpot::Kind;
    if (auto* item = dynamic_cast<engine::MenuItem*>(n)) {
        // The item's pictures are part of it; a disabled item or menu takes no touch.
        auto* menu = dynamic_cast<engine::Menu*>(n->parent());
        const bool enabled = item->isEnabled() && (!menu || menu->isEnabled());
        const std::string image = item->imageName();
        if (seen && enabled) out.push_back({isNav(image) ? K::Nav : K::Button, box, image, n->name()});
        // Returning here keeps the item's child pictures from being listed again as pieces, or a
        // disabled item's pictures from being listed at all.
        return;
    }
    const std::string image = n->imageName();
    const bool moving = n->runningActionCount() > 0;
    if (image == kHintImage) {
        // Only being off the stage or too small drops a hint; a hidden one goes in with its
        // visible flag false, so pick() skips it but drag-piece can still use it as a target.
        if (onScreen) out.push_back({K::Hint, box, image, n->name(), visible && alpha > 0.05f, moving});
    } else if (seen && isPanelButton(n->name())) {
        out.push_back({K::Panel, box, image, n->name(), true, moving});
    } else if (seen && !image.empty() && dynamic_cast<engine::Sprite*>(n) &&
               !(box.size.width >= 0.9f * kWidth && box.size.height >= 0.9f * kHeight)) {
        // A sprite covering at least 90% of the stage both ways (576 by 864) is taken for a
        // backdrop and left out; a 640 by 200 strip still counts.
        out.push_back({K::Piece, box, image, n->name(), true, moving});
    }
    // Children are visited even under a hidden node, because hidden hints are wanted. The
    // passed-down flag keeps the other kinds out.
    for (engine::Node* child : n->children()) scan(child, visible, alpha, out);
}

}  // namespace

// Returns false with the reason in `why` on any failure; a failed write can leave the file emptied
// or partly written, as it is truncated on opening.
bool writeRegularFile(const std::string& path, const std::string& text, std::string& why) {
    int fd = openRegularFile(path, why);
    if (fd < 0) return false;
    const char* p = text.data();
    size_t n = text.size();
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            why = std::strerror(errno);
            ::close(fd);
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    // Some file systems report a write error only on closing, so a failing close counts as a
    // failed write.
    return ::close(fd) == 0 || (why = std::strerror(errno), false);
}

// ---- random numbers

MonkeyRandom::MonkeyRandom(uint64_t seed) {
    uint64_t x = seed;
    for (uint64_t& s : s_) {
        x += 0x9E3779B97F4A7C15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        s = z ^ (z >> 31);
    }
}

// The xoshiro256** step. Written out here rather than taken from the standard distributions, whose
// results may differ between libraries; changing it changes the events that every seed gives.
uint64_t MonkeyRandom::next() {
    auto rotl = [](uint64_t v, int k) { return (v << k) | (v >> (64 - k)); };
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53: the result
// is at least 0 and always below 1.
double MonkeyRandom::unit() {
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

uint64_t MonkeyRandom::below(uint64_t n) {
    // The high half of the 64 x 64-bit product of a draw and n (from 32-bit halves): a number
    // in [0, n), uniform enough, and the same everywhere.
    const uint64_t x = next();
    // With n = 201, a draw of 2^63 is half the range and gives 100, the whole part of 100.5. n = 0
    // gives 0, so callers indexing a list check first that it is not empty.
    const uint64_t xl = x & 0xFFFFFFFFull, xh = x >> 32, nl = n & 0xFFFFFFFFull, nh = n >> 32;
    const uint64_t ll = xl * nl, lh = xl * nh, hl = xh * nl, hh = xh * nh;
    // Sums three values below 2^32, so the carry into the high half cannot overflow.
    const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFull) + (hl & 0xFFFFFFFFull);
    return hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
}

// ---- the tree

std::vector<MonkeySpot> findSpots(engine::Node* root) {
    std::vector<MonkeySpot> out;
    // Without a running scene the list is empty, and the events then aim at random points.
    if (root) scan(root, true, 1.0f, out);
    return out;
}

// ---- the exerciser

Monkey::Monkey(MonkeySettings settings) : settings_(std::move(settings)), random_(settings_.seed) {}

// Acts only when a run was begun but not finished, as finish() sets the descriptor to -1. The
// crash report is disarmed before the close so that it cannot write to a dead descriptor.
Monkey::~Monkey() {
    if (replayFd_ >= 0) {
        disarmCrashReport();
        ::close(replayFd_);
    }
}

void Monkey::fail(const std::string& kind, const std::string& detail) {
    if (failure_.failed()) return;  // the first fault is the one to replay
    failure_.event = event_;
    failure_.kind = kind;
    failure_.detail = oneLine(detail);
}

// Takes one line of the game's trace, which must be a JSON object with a numeric "t" and a string
// "ev"; anything else is a fault in itself. Of the events it looks at missing assets, scene
// entries and coin writes, and ignores the rest.
void Monkey::traceLine(const std::string& line) {
    json_error_t error;
    json_t* event = json_loadb(line.data(), line.size(), 0, &error);
    if (!event || !json_is_object(event) || !json_is_number(json_object_get(event, "t")) ||
        !json_is_string(json_object_get(event, "ev"))) {
        fail("trace", "a trace line is not a JSON event: " + line.substr(0, 300));
        json_decref(event);
        return;
    }
    // Copies the value into a string, since the pointer from jansson dies with the event. An
    // absent or non-string key reads as empty.
    auto text = [&](const char* key) {
        const char* v = json_string_value(json_object_get(event, key));
        return std::string(v ? v : "");
    };
    const std::string ev = text("ev");
    if (ev == "missing") {
        fail("missing", "the asset \"" + text("file") + "\" is missing");
    } else if (ev == "scene" && text("phase") == "enter") {
        // escape() compares this count, not the name, so entering the same scene anew also counts
        // as leaving.
        ++sceneEnters_;
        currentScene_ = text("name");
        sceneSince_ = json_number_value(json_object_get(event, "t"));
        // A linear search keeps the scenes in the order they were first entered, which is the
        // order summary() prints.
        auto it = std::find_if(scenes_.begin(), scenes_.end(),
                               [&](const auto& s) { return s.first == currentScene_; });
        if (it == scenes_.end())
            scenes_.emplace_back(currentScene_, 1);
        else
            ++it->second;
    } else if (ev == "kv_set" && text("key") == keys::kCollectedCoins) {
        json_t* value = json_object_get(event, "value");
        if (!json_is_integer(value)) {
            fail("coins", "the coin total was written as something other than a whole number: " + line);
        } else {
            // The total may only stay or grow: after 50, a write of 50 or 60 passes and 40 is a
            // fault. Until coins_ is known it is negative and the first value is simply taken. On
            // a fault coins_ keeps the old total.
            const long long v = json_integer_value(value);
            if (v > std::numeric_limits<int32_t>::max())
                fail("coins", "the coin total passed the largest 32-bit value: " + std::to_string(v));
            else if (coins_ >= 0 && v < coins_)
                fail("coins",
                     "the coin total fell from " + std::to_string(coins_) + " to " + std::to_string(v));
            else
                coins_ = v;
        }
    }
    json_decref(event);
}

// An absent key and a value of another type both read as 0, so a total of 50 replaced by a string
// shows up as a fall to 0.
int32_t Monkey::storedCoins() {
    std::optional<engine::StoredValue> v = engine().store().read(keys::kCollectedCoins);
    if (!v) return 0;
    if (const int32_t* i = std::get_if<int32_t>(&*v)) return *i;
    return 0;
}

void Monkey::checkStore(const char* when) {
    std::string problem;
    if (!engine().store().checkIntegrity(problem))
        fail("store", std::string("the store failed its check ") + when + ": " + problem);
}

bool Monkey::begin(MonkeyGame& game) {
    game_ = &game;
    std::string why;
    // Opened before anything is played: without a replay file a failure could not be repeated. On
    // failure started_ stays as it was, and summary() uses it to say that nothing ran.
    replayFd_ = openRegularFile(settings_.replayFile, why);
    if (replayFd_ < 0) {
        std::fprintf(stderr, "sparkle: monkey: cannot write the replay script %s: %s\n",
                     settings_.replayFile.c_str(), why.c_str());
        return false;
    }
    started_ = true;
    armCrashReport(replayFd_, settings_.seed, settings_.replayFile);
    std::ostringstream header;
    header << "# Events fed by the sparkle exerciser, seed " << settings_.seed << ".\n"
           << "# Replay on a copy of the store the run started on:\n"
           << "#   " << settings_.replayHint << "\n";
    writeAll(replayFd_, header.str().c_str());
    runner_ = std::make_unique<Runner>(engine(), game.hooks, game.networkWait);
    // Still returns true afterwards: the loops see the recorded failure and feed nothing, and
    // finish() reports it in the usual way.
    if (!engine().stage().runningScene()) fail("launch", "the game did not start");
    const int32_t coins = storedCoins();
    // Raises the known total but never lowers it. If the trace already gave 30 and the store holds
    // 20, 30 stays and the next afterCommand() reports the fall.
    if (coins_ < 0 || coins > coins_) coins_ = coins;
    return true;
}

// Closes the run in order: a last store check, which can still fail it, then the verdict, then the
// file. A passed run deletes its replay script; a failed one gets a marker line at the end that
// readMonkeyScript() understands.
bool Monkey::finish() {
    if (!failure_.failed() && game_) checkStore("at the end");
    if (game_) playTime_ += engine().time();
    runner_.reset();
    passed_ = !failure_.failed();
    if (replayFd_ >= 0) {
        disarmCrashReport();
        if (passed_) {
            ::close(replayFd_);
            ::unlink(settings_.replayFile.c_str());
        } else {
            std::string marker = "# failed at event " + std::to_string(failure_.event) + ": " +
                                 failure_.kind + ": " + failure_.detail + "\n";
            writeAll(replayFd_, marker.c_str());
            ::close(replayFd_);
            std::fprintf(stderr, "sparkle: monkey: seed %llu, event %ld: %s: %s; replay: %s\n",
                         static_cast<unsigned long long>(settings_.seed), failure_.event,
                         failure_.kind.c_str(), failure_.detail.c_str(), settings_.replayFile.c_str());
        }
        replayFd_ = -1;
    }
    return passed_;
}

bool Monkey::explore(MonkeyGame& game) {
    if (!begin(game)) return false;
    // Falls between 200 and 400, as below(201) gives 0 to 200.
    nextEscape_ = static_cast<long>(kEscapeEvery + random_.below(kEscapeSpread));
    while (event_ < settings_.events && !failure_.failed()) {
        ++event_;
        gEvent = event_;
        // An ended game takes precedence over a due escape. With the escape set for event 250 and
        // the game ended then, 250 relaunches and 251 escapes, which is why the test below is >=
        // and not ==.
        if (engine().stage().ended()) {
            relaunchEvent();
        } else if (event_ >= nextEscape_) {
            escape();
            nextEscape_ = event_ + static_cast<long>(kEscapeEvery + random_.below(kEscapeSpread));
        } else {
            randomEvent();
        }
    }
    return finish();
}

bool Monkey::replay(MonkeyGame& game, const std::vector<MonkeyEvent>& events) {
    if (!begin(game)) return false;
    for (const MonkeyEvent& e : events) {
        if (failure_.failed()) break;
        ++event_;
        gEvent = event_;
        // Worked out again from the live scene instead of feeding the recorded lines, because the
        // check for a stuck scene is part of escape() itself.
        if (e.kind == "escape") {
            escape();
        } else {
            startEvent(e.kind);
            feed(e.lines);
        }
    }
    return finish();
}

// Writes the "# event 12: tap" heading before the event's commands; readMonkeyScript() splits the
// file at these lines.
void Monkey::startEvent(const std::string& kind) {
    ++kinds_[kind];
    std::string line = "# event " + std::to_string(event_) + ": " + kind + "\n";
    writeAll(replayFd_, line.c_str());
}

void Monkey::feed(const std::string& lines) {
    // Written before anything runs, so that a crash finds the lines that caused it already in the
    // file.
    writeAll(replayFd_, lines.c_str());
    ScriptError error;
    std::optional<std::vector<Command>> commands = parseScript(lines, error);
    if (!commands) {
        fail("script", "the exerciser made a line the runner does not take: " + error.message);
        return;
    }
    for (const Command& c : *commands) {
        if (failure_.failed()) return;
        if (c.kind != Command::Kind::Relaunch) {
            // One command at a time, so the coin check follows each of them and the run stops at
            // the command that broke it.
            runner_->run({c});
            afterCommand();
            continue;
        }
        if (engine().exitRequested()) ++exits_;
        // Checked while the ending game's engine still holds the store, so damage is put down to
        // the session that did it.
        checkStore("before the relaunch");
        if (failure_.failed()) return;
        playTime_ += engine().time();
        // The Runner was built on the old engine, so it goes before relaunch() replaces that
        // engine and a new one is made on the fresh engine.
        runner_.reset();
        engine::Engine& fresh = game_->relaunch();
        ++relaunches_;
        runner_ = std::make_unique<Runner>(fresh, game_->hooks, game_->networkWait);
        if (!fresh.stage().runningScene()) fail("launch", "the game did not start again");
        const int32_t coins = storedCoins();
        // Stricter than afterCommand(): across a relaunch the total must be equal, so 50 becoming
        // 55 is a fault just as 45 is.
        if (coins_ >= 0 && coins != coins_)
            fail("coins", "the coin total was " + std::to_string(coins_) + " when the game ended and " +
                              std::to_string(coins) + " when it started again");
    }
}

void Monkey::afterCommand() {
    const int32_t coins = storedCoins();
    if (coins_ >= 0 && coins < coins_)
        fail("coins",
             "the stored coin total fell from " + std::to_string(coins_) + " to " + std::to_string(coins));
    else
        coins_ = coins;
}

// Clamps to the stage, since near() can step off its edge: (-12.3, 970) becomes "0.0 960.0". The
// text is what both this run and a replay parse, so they get the same rounded point.
std::string Monkey::point(engine::Vec2 p) const {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f %.1f", std::clamp(p.x, 0.0f, kWidth),
                  std::clamp(p.y, 0.0f, kHeight));
    return text;
}

// x is drawn before y in its own statement; swapping them would change what a seed plays.
engine::Vec2 Monkey::somewhere() {
    const float x = static_cast<float>(random_.between(0, kWidth));
    const float y = static_cast<float>(random_.between(0, kHeight));
    return {x, y};
}

engine::Vec2 Monkey::inside(const MonkeySpot& spot) {
    // Near the middle, where a child aims.
    const engine::Vec2 c = spot.center();
    // The offset is at most 0.3 of the size either way: on a spot 100 wide the touch lands within
    // 30 of the centre.
    const float dx = static_cast<float>((random_.unit() - 0.5) * 0.6) * spot.box.size.width;
    const float dy = static_cast<float>((random_.unit() - 0.5) * 0.6) * spot.box.size.height;
    return {c.x + dx, c.y + dy};
}

// Returns a pointer into `spots`, good only while that list lives, or null when nothing visible
// fits. The null case takes no random draw.
const MonkeySpot* Monkey::pick(const std::vector<MonkeySpot>& spots,
                               std::initializer_list<MonkeySpot::Kind> kinds) {
    std::vector<const MonkeySpot*> fit;
    for (const MonkeySpot& s : spots)
        if (s.visible && std::find(kinds.begin(), kinds.end(), s.kind) != kinds.end()) fit.push_back(&s);
    if (fit.empty()) return nullptr;
    return fit[random_.below(fit.size())];
}

namespace {
std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}
}  // namespace

// Chooses a kind of event by weight, builds its script text from the spots on screen now, and only
// then records and feeds it. The number and order of draws make up the sequence for a seed, so an
// added or moved draw changes all that follows.
void Monkey::randomEvent() {
    using K = MonkeySpot::Kind;
    const std::vector<MonkeySpot> spots = findSpots(engine().stage().runningScene());
    // A child plays a while before leaving: the back and next buttons draw the eye only once
    // the scene has been played for a while, so activities get far enough to pay coins.
    const bool settled = engine().time() - sceneSince_ > 20;
    struct Choice {
        const char* kind;
        double weight;
    };
    const Choice choices[] = {
        {"tap", 32},       {"tap-anywhere", 7},
        {"long-press", 5}, {"drag-piece", 17},
        {"drag", 7},       {"two-touches", 4},
        {"back", 4},       {"wait", 15},
        {"host", 4},       {"nav", settled ? 10.0 : 1.0},
    };
    // The weights need not add up to 100: they make 105 once settled and 96 before, so nav goes
    // from about 1% to nearly 10%.
    double total = 0;
    for (const Choice& c : choices) total += c.weight;
    // Walks the list taking off weights: r = 40 loses 32 for tap and 7 for tap-anywhere, and the 1
    // left is under 5, so it is a long press. Should rounding run past the end, kind is still
    // "tap".
    double r = random_.unit() * total;
    const char* kind = choices[0].kind;
    for (const Choice& c : choices) {
        if (r < c.weight) {
            kind = c.kind;
            break;
        }
        r -= c.weight;
    }
    const std::string k = kind;
    auto pause = [&] { return "wait " + seconds(random_.between(0.03, 0.6)) + "\n"; };
    auto anySpot = [&] { return pick(spots, {K::Button, K::Nav, K::Panel, K::Piece, K::Hint}); };
    auto spotOrSomewhere = [&](double onSpot) {
        const MonkeySpot* s = random_.chance(onSpot) ? anySpot() : nullptr;
        return s ? inside(*s) : somewhere();
    };
    // Every draw stands in a statement of its own: the order in which the operands of one
    // expression are worked out is left to the compiler, and the same seed must give the same
    // events whatever compiled the program.
    std::string lines;
    // A piece to play with: mostly one that moves (an armed piece pulses).
    auto piece = [&]() -> const MonkeySpot* {
        std::vector<const MonkeySpot*> moving;
        for (const MonkeySpot& s : spots)
            if (s.visible && s.moving && (s.kind == K::Piece || s.kind == K::Hint)) moving.push_back(&s);
        if (!moving.empty() && random_.chance(0.7)) return moving[random_.below(moving.size())];
        return pick(spots, {K::Piece, K::Hint});
    };
    auto near = [&](engine::Vec2 p, double reach) {
        const float dx = static_cast<float>(random_.between(-reach, reach));
        const float dy = static_cast<float>(random_.between(-reach, reach));
        return engine::Vec2{p.x + dx, p.y + dy};
    };
    if (k == "tap") {
        const double c = random_.unit();
        // Once settled, a tap aims at a button 25% of the time, navigation 20%, a panel 17% and a
        // piece 38%. Before that, navigation drops to 3% and pieces get 55%. If the chosen kind is
        // not on screen, any visible spot will do.
        const double nav = settled ? 0.2 : 0.03;
        const MonkeySpot* s = c < 0.25         ? pick(spots, {K::Button})
                              : c < 0.25 + nav ? pick(spots, {K::Nav})
                              : c < 0.42 + nav ? pick(spots, {K::Panel})
                                               : piece();
        if (!s) s = anySpot();
        const engine::Vec2 at = s ? inside(*s) : somewhere();
        lines = "tap " + point(at) + "\n" + pause();
    } else if (k == "nav") {
        const MonkeySpot* s = pick(spots, {K::Nav});
        if (!s) s = pick(spots, {K::Button});
        const engine::Vec2 at = s ? inside(*s) : somewhere();
        const double rest = random_.between(0.3, 1.2);
        lines = "tap " + point(at) + "\nwait " + seconds(rest) + "\n";
    } else if (k == "tap-anywhere") {
        const engine::Vec2 at = somewhere();
        lines = "tap " + point(at) + "\n" + pause();
    } else if (k == "long-press") {
        const engine::Vec2 p = spotOrSomewhere(0.6);
        const double hold = random_.between(0.5, 2.5);
        lines = "down " + point(p) + "\nwait " + seconds(hold) + "\n";
        engine::Vec2 q = p;
        // Half of the presses drift by up to 20 units each way before lifting, and the touch is
        // lifted where it drifted to.
        if (random_.chance(0.5)) {
            q = near(p, 20);
            lines += "move " + point(q) + "\n";
        }
        lines += "up " + point(q) + "\n";
        lines += pause();
    } else if (k == "drag-piece") {
        const double c = random_.unit();
        // Three in four start on a piece, one in ten on a button, and the rest anywhere.
        const MonkeySpot* from = c < 0.75 ? piece() : c < 0.85 ? pick(spots, {K::Button, K::Nav}) : nullptr;
        const engine::Vec2 start = from ? from->center() : somewhere();
        std::vector<const MonkeySpot*> hints;  // the shown ones first: they say where to drop
        for (const MonkeySpot& s : spots)
            if (s.kind == K::Hint && s.visible) hints.push_back(&s);
        if (hints.empty())
            for (const MonkeySpot& s : spots)
                if (s.kind == K::Hint) hints.push_back(&s);
        // Drawn even if a hint replaces it on the next line, so this step uses two draws either
        // way.
        engine::Vec2 end = somewhere();
        if (!hints.empty() && random_.chance(0.75)) end = hints[random_.below(hints.size())]->center();
        const double length = random_.between(0.3, 1.5);
        lines = "drag " + point(start) + " " + point(end) + " " + seconds(length) + "\n";
        lines += pause();
    } else if (k == "drag") {
        const engine::Vec2 start = spotOrSomewhere(0.5);
        // Half are quick flicks, up to 60 units each way in at most 0.2 s; the others cross to any
        // point in 0.4 to 2 s.
        const bool shortOne = random_.chance(0.5);
        const engine::Vec2 end = shortOne ? near(start, 60) : somewhere();
        const double length = shortOne ? random_.between(0.03, 0.2) : random_.between(0.4, 2.0);
        lines = "drag " + point(start) + " " + point(end) + " " + seconds(length) + "\n";
        lines += pause();
    } else if (k == "two-touches") {
        const engine::Vec2 p = spotOrSomewhere(0.6);
        const engine::Vec2 q = near(p, 40);
        if (random_.chance(0.7))
            lines = "tap " + point(p) + "\ntap " + point(q) + "\n";
        else
            lines = "down " + point(p) + "\ndown " + point(q) + "\nup " + point(q) + "\n";
        lines += pause();
    } else if (k == "back") {
        // One in five presses back twice with no wait between, so the second comes before the
        // first has had time to play out.
        lines = random_.chance(0.2) ? "key back\nkey back\n" : "key back\n";
        lines += pause();
    } else if (k == "wait") {
        const double length = random_.chance(0.9) ? random_.between(0.1, 3.0) : random_.between(3.0, 10.0);
        lines = "wait " + seconds(length) + "\n";
    } else {  // host
        const double c = random_.unit();
        // Nine in ten give 32 to 200, as below(169) ends at 168; the rest give 0.
        auto height = [&] { return std::to_string(random_.chance(0.9) ? 32 + random_.below(169) : 0); };
        std::string text;
        // 60% of the calls carry no parameters; the other 40% send the height, as text, under
        // "bundleid", three quarters of them to returnFromBanner.
        if (c < 0.35) {
            text = "{\"calling_method_name\":\"onCloseReturn\"}";
        } else if (c < 0.5) {
            text = "{\"calling_method_name\":\"returnFromAD\"}";
        } else if (c < 0.6) {
            text = "{\"calling_method_name\":\"returnFromBanner\"}";
        } else {
            const char* name = c < 0.9 ? "returnFromBanner" : "onCloseReturn";
            const std::string h = height();
            text = std::string("{\"calling_method_name\":\"") + name +
                   "\",\"calling_method_params\":{\"bundleid\":\"" + h + "\"}}";
        }
        lines = "host " + text + "\n";
        lines += pause();
    }
    startEvent(k);
    feed(lines);
}

// Goes through feed() like other input, so the relaunch stands in the replay script and is
// repeated from there.
void Monkey::relaunchEvent() {
    startEvent("relaunch");
    feed("relaunch\n");
}

// Tries to leave the current scene as a player would, and fails the run as "stuck" if no scene is
// entered and the game does not end in time. The time is the engine's own and is looked at between
// feeds, so the last wait may run a little past the limit.
void Monkey::escape() {
    using K = MonkeySpot::Kind;
    startEvent("escape");
    if (engine().stage().ended()) return;
    const double start = engine().time();
    const long enters = sceneEnters_;
    const std::string from = currentScene_;
    feed("key back\nwait 0.7\n");
    while (!failure_.failed() && !engine().stage().ended() && sceneEnters_ == enters &&
           engine().time() - start < kEscapeLimit) {
        // Searched afresh on each pass, as the commands just fed may have replaced the nodes.
        const std::vector<MonkeySpot> spots = findSpots(engine().stage().runningScene());
        const MonkeySpot* no = nullptr;
        for (const MonkeySpot& s : spots)
            if (s.kind == K::Panel && s.name == "no") no = &s;
        // An open exit panel is answered before any navigation button is tried, since the panel
        // may cover it.
        if (no) {
            feed("tap " + point(no->center()) + "\nwait 0.7\n");
        } else if (const MonkeySpot* nav = pick(spots, {K::Nav})) {
            feed("tap " + point(nav->center()) + "\nwait 1\n");
        } else {
            // Nothing to press: whatever covers the buttons (a panel still coming in, a back
            // key lost in a scene's fade) gets the back key again.
            feed("key back\nwait 1\n");
        }
    }
    // The limit is spelled out in the message below as well, so it has to change together with
    // kEscapeLimit.
    if (!failure_.failed() && !engine().stage().ended() && sceneEnters_ == enters)
        fail("stuck",
             from +
                 " did not change within 15 s of the escape (the back key, \"no\" on an exit panel, the "
                 "back or next button)");
}

// The total includes escapes and relaunches, as they pass through startEvent() too. playTime_
// gathers each engine's time when it is replaced and the last one's in finish(), so the figure is
// complete only after that.
std::string Monkey::summary() const {
    std::ostringstream out;
    long total = 0;
    for (const auto& [kind, n] : kinds_) total += n;
    char playTime[32];
    std::snprintf(playTime, sizeof playTime, "%.1f", playTime_);
    out << "monkey: seed " << settings_.seed << ": " << total << " events in " << playTime << " s of play; "
        << exits_ << " exits, " << relaunches_ << " relaunches\n";
    out << "monkey: events:";
    for (const auto& [kind, n] : kinds_) out << " " << kind << " " << n;
    out << "\nmonkey: scenes entered:";
    for (const auto& [name, n] : scenes_) out << " " << name << " " << n;
    out << "\n";
    if (!started_)
        out << "monkey: nothing ran: the replay script cannot be written\n";
    else if (failure_.failed())
        out << "monkey: failed at event " << failure_.event << ": " << failure_.kind << ": "
            << failure_.detail << "\n";
    else
        out << "monkey: every check held\n";
    return out.str();
}

// Turns a replay script back into events: a heading starts one, and the command lines after it are
// added to it. Other comments, blank lines and commands before the first heading are skipped.
// `failure` may be null when the caller does not want the marker.
std::vector<MonkeyEvent> readMonkeyScript(const std::string& text, MonkeyFailure* failure) {
    std::vector<MonkeyEvent> events;
    std::istringstream in(text);
    std::string line;
    const std::string eventMark = "# event ", failMark = "# failed at event ";
    while (std::getline(in, line)) {
        if (line.compare(0, failMark.size(), failMark) == 0) {
            if (!failure) continue;
            const std::string rest = line.substr(failMark.size());
            // "# failed at event 12: coins: the total fell" splits at the first two ": " into 12,
            // "coins" and the rest; further colons stay in the detail. Without a second one, all
            // of it is the kind.
            const size_t colon = rest.find(": ");
            if (colon == std::string::npos) continue;
            failure->event = std::atol(rest.substr(0, colon).c_str());
            const std::string what = rest.substr(colon + 2);
            const size_t second = what.find(": ");
            failure->kind = what.substr(0, second);
            failure->detail = second == std::string::npos ? std::string() : what.substr(second + 2);
        } else if (line.compare(0, eventMark.size(), eventMark) == 0) {
            // "# event 7: tap" gives the kind "tap". The number is not kept, as replay() counts
            // the events itself.
            const size_t colon = line.find(": ", eventMark.size());
            events.push_back(
                {colon == std::string::npos ? std::string("event") : line.substr(colon + 2), ""});
        } else if (!line.empty() && line[0] != '#' && !events.empty()) {
            events.back().lines += line + "\n";
        }
    }
    return events;
}

}  // namespace sparkle
