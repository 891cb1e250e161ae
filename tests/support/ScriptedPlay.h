#pragma once
// The scripted plays of tests/e2e, shared by both test levels: the end-to-end tests give the
// scripts to the sparkle program, the in-process tests run them here through the same runner
// on their own engine and read what the play traced.

#include <filesystem>
#include <string>

#include "tests/support/TraceLog.h"

namespace engine {
class Engine;
}

namespace test_support {

// The file of a play script (tests/e2e/NAME).
std::filesystem::path playScript(const std::string& name);

struct Play {
    // Empty when the script was read and run; else what went wrong (file, line).
    std::string error;
    // What the engine's trace captured while the play ran.
    TraceLog trace;
};

// Runs the play script `name` on `engine` frame by frame as the headless program does, with
// no network wait and with shots skipped. The engine's trace must be capturing.
Play runPlay(engine::Engine& engine, const std::string& name);

}  // namespace test_support
