#pragma once
// Runs script commands against the engine on the virtual clock, one frame at a time.

#include <functional>
#include <string>
#include <vector>

#include "shell/Script.h"

namespace engine {
class Application;
class Engine;
}  // namespace engine

namespace sparkle {

struct RunnerHooks {
    // Writes the current frame as a PNG; returns false (after logging why) when it cannot.
    std::function<bool(const std::string& file)> shot;
    // Delivers an incoming host message.
    std::function<void(const std::string& text)> hostMessage;
};

class Runner {
public:
    Runner(engine::Engine& engine, RunnerHooks hooks) : engine_(engine), hooks_(std::move(hooks)) {}
    // Runs every command in order; stops early when the game asks the process to exit.
    void run(const std::vector<Command>& commands);
    // Runs n frames of the engine's frame interval.
    void frames(long n);
    // Whole frames covering `seconds`.
    long framesFor(double seconds) const;

private:
    void touchFrame(int phase, double x, double y);
    engine::Engine& engine_;
    RunnerHooks hooks_;
};

}  // namespace sparkle
