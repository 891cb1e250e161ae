#pragma once
// Runs script commands against the engine on the virtual clock, one frame at a time.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/Script.h"
#include "shell/ShotWriter.h"

namespace engine {
class Application;
class Engine;
struct Image;
}  // namespace engine

namespace sparkle {

struct RunnerHooks {
    // Draws the current frame and returns it; nullptr when nothing can draw. The runner
    // writes shots of it in the background.
    std::function<const engine::Image*()> drawFrame;
    // When set, takes a shot in place of the runner (tests that want no files); false fails the line.
    std::function<bool(const std::string& file)> shot;
    // Delivers an incoming host message.
    std::function<void(const std::string& text)> hostMessage;
    // Runs just before every frame is stepped, after background work has caught up (a
    // benchmark starts its frame clock here).
    std::function<void()> beforeFrame;
    // Runs after every frame (the window shows it and keeps real time); false stops the script.
    std::function<bool()> afterFrame;
};

class Runner {
public:
    // Before each frame the runner lets background work catch up with the virtual clock:
    // screen captures being written are waited for, and network answers still on their way
    // for at most `networkWait` real seconds in a row, so a scripted run sees them at the same
    // virtual time whatever the machine's speed.
    Runner(engine::Engine& engine, RunnerHooks hooks, double networkWait = 10)
        : engine_(engine), hooks_(std::move(hooks)), networkWait_(networkWait) {}
    // Runs every command in order; stops early when the game asks the process to exit.
    // Shots are written in the background and waited for at the end. False when a line
    // failed (see error()): a shot whose file was refused stops the script at once, one that
    // could not be written is reported when the script ends.
    bool run(const std::vector<Command>& commands);
    // The first line that failed, with why.
    const std::optional<ScriptError>& error() const { return error_; }
    // Runs n frames of the engine's frame interval.
    void frames(long n);
    // Whole frames covering `seconds`.
    long framesFor(double seconds) const;
    // Whether a hook stopped the script (the window was closed).
    bool stopped() const { return stopped_; }

private:
    void touchFrame(int phase, double x, double y);
    void waitForBackgroundWork();
    bool shot(const Command& c);
    void collectShots();
    engine::Engine& engine_;
    RunnerHooks hooks_;
    double networkWait_;
    double waited_ = 0;  // real seconds spent on the current stretch of pending requests
    bool stopped_ = false;
    std::optional<ScriptError> error_;
    ShotWriter shots_;
};

// Runs a script whose `relaunch` lines end the game and launch it again on the same store:
// each stretch between them runs on a Runner of its own, over the engine `relaunch` returns.
// The first line that failed, or nothing. (A lone Runner fails a relaunch line: it cannot
// start a game.)
std::optional<ScriptError> runAcrossLaunches(const std::vector<Command>& commands, engine::Engine& first,
                                             const RunnerHooks& hooks, double networkWait,
                                             const std::function<engine::Engine&()>& relaunch);

}  // namespace sparkle
