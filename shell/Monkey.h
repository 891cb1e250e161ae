#pragma once
// The random-input exerciser (--monkey N): feeds the running game random events on the virtual
// clock (taps, long presses, drags, two touches close together, the back key, waits of random
// length and the host's answers), biased toward the buttons and pieces it finds in the node
// tree, and checks as it goes that nothing crashes, every trace line is JSON, no asset is
// missing, the coin total never falls, the store stays whole, and no screen is stuck: every
// few hundred events an escape (the back key, "no" on an exit panel, then the visible back or
// next button, and the back key again while no button shows) must change the scene within 15
// virtual seconds. When the game ends itself (the
// exit panel's "yes") the exerciser launches it again on the same store, as a child reopening
// the app would. The events it feeds are written, as they are fed, as a script that the
// headless runner replays.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "shell/Runner.h"

namespace engine {
class Engine;
class Node;
}  // namespace engine

namespace sparkle {

// Random numbers that come out the same on every machine and standard library: xoshiro256**
// seeded through splitmix64, with every value derived from the raw 64-bit output here.
class MonkeyRandom {
  public:
    explicit MonkeyRandom(uint64_t seed);
    uint64_t next();
    // Uniform in [0, 1), from the top 53 bits.
    double unit();
    // Uniform whole number in [0, n), n > 0.
    uint64_t below(uint64_t n);
    // Uniform in [lo, hi).
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool chance(double p) { return unit() < p; }

  private:
    uint64_t s_[4];
};

// One event as fed: what kind it is and its script lines. An escape's lines are made afresh
// from the screen each time it runs; every other event's lines are fed as they stand.
struct MonkeyEvent {
    std::string kind;
    std::string lines;
};

// How a run failed: the event (counted from 1; 0 is the launch) during which the fault
// showed, its kind (crash, trace, missing, coins, store, stuck, launch) and what was seen.
struct MonkeyFailure {
    long event = 0;
    std::string kind;
    std::string detail;
    bool failed() const { return !kind.empty(); }
};

// Something the exerciser can touch, found in the running scene's tree (design points).
struct MonkeySpot {
    enum class Kind {
        Button,  // an enabled menu item
        Nav,     // an enabled back, next, home or play button
        Piece,   // a visible picture that is not the background
        Panel,   // a visible button of an overlay panel ("yes", "no", "cross", ...)
        Hint,    // the hint circle, shown or not: where pieces are dropped
    };
    Kind kind;
    engine::Rect box;
    std::string image;
    std::string name;
    bool visible = true;
    bool moving = false;  // runs actions: an armed piece pulses
    engine::Vec2 center() const {
        return {box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
    }
};

// The spots of a tree: menu items (their own pictures are not listed apart), the named panel
// buttons, the hint circles and the other pictures whose centre lies on the screen.
std::vector<MonkeySpot> findSpots(engine::Node* root);

// What the exerciser drives: the game as launched, and a way to end it and launch it again on
// the same store.
struct MonkeyGame {
    std::function<engine::Engine&()> engine;
    std::function<engine::Engine&()> relaunch;
    RunnerHooks hooks;
    double networkWait = 10;
};

struct MonkeySettings {
    long events = 0;
    uint64_t seed = 1;
    std::string replayFile;  // where the events fed are written as a script
    std::string replayHint;  // the command line that replays it, for the script's header
};

class Monkey {
  public:
    explicit Monkey(MonkeySettings settings);
    ~Monkey();
    Monkey(const Monkey&) = delete;
    Monkey& operator=(const Monkey&) = delete;

    // Every trace line of the run, as the program writes it (the trace's sink calls this).
    void traceLine(const std::string& line);
    // Feeds the settings' number of random events; true when every check held. A run that
    // passes removes its replay script; a failing one ends it with the failure. False with no
    // failure when the replay script cannot be written (nothing ran).
    bool explore(MonkeyGame& game);
    // Feeds these events in order (escapes run afresh) with the same checks; true when they held.
    bool replay(MonkeyGame& game, const std::vector<MonkeyEvent>& events);

    const MonkeyFailure& failure() const { return failure_; }
    // Scenes entered, by class, in the order first reached.
    const std::vector<std::pair<std::string, long>>& scenes() const { return scenes_; }
    long exits() const { return exits_; }
    long relaunches() const { return relaunches_; }
    // What the run did, in a few lines: events by kind, play time, exits and relaunches,
    // the scenes entered and how often, and the verdict.
    std::string summary() const;

  private:
    bool begin(MonkeyGame& game);
    bool finish();
    void randomEvent();
    void escape();
    void relaunchEvent();
    void startEvent(const std::string& kind);
    void feed(const std::string& lines);
    void afterCommand();
    void fail(const std::string& kind, const std::string& detail);
    void checkStore(const char* when);
    int32_t storedCoins();
    engine::Engine& engine() { return game_->engine(); }
    std::string point(engine::Vec2 p) const;
    engine::Vec2 somewhere();
    engine::Vec2 inside(const MonkeySpot& spot);
    const MonkeySpot* pick(const std::vector<MonkeySpot>& spots,
                           std::initializer_list<MonkeySpot::Kind> kinds);

    MonkeySettings settings_;
    MonkeyRandom random_;
    MonkeyGame* game_ = nullptr;
    std::unique_ptr<Runner> runner_;
    int replayFd_ = -1;
    long event_ = 0;
    long nextEscape_ = 0;
    MonkeyFailure failure_;
    std::map<std::string, long> kinds_;
    std::vector<std::pair<std::string, long>> scenes_;
    long sceneEnters_ = 0;
    std::string currentScene_;
    double sceneSince_ = 0;  // the engine time at which the current scene was entered
    int64_t coins_ = -1;     // the last coin total seen; -1 before the first look
    long exits_ = 0, relaunches_ = 0;
    double playTime_ = 0;   // virtual seconds of the launches that have ended
    bool started_ = false;  // the replay script is open and events may be fed
    bool passed_ = false;
};

// Writes `text` to `path` as a regular file (made or emptied; never through a link, never
// over anything that is not a regular file); false with the reason when it cannot.
bool writeRegularFile(const std::string& path, const std::string& text, std::string& why);

// The events of a script the exerciser wrote, and the failure it ends with (if any).
std::vector<MonkeyEvent> readMonkeyScript(const std::string& text, MonkeyFailure* failure);

}  // namespace sparkle
