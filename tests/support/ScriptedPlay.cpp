/*
 * Runs a play script from the e2e folder on the caller's engine and returns the trace lines the
 * run added. A script that cannot be read or parsed comes back as an error text with an empty
 * trace, and nothing is run.
 */
#include "tests/support/ScriptedPlay.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/core/Trace.h"
#include "engine/runtime/Engine.h"
#include "shell/Runner.h"
#include "shell/Script.h"

namespace test_support {

std::filesystem::path playScript(const std::string& name) {
    return std::filesystem::path(std::getenv("SPARKLE_FIXTURES")) / ".." / "e2e" / name;
}

Play runPlay(engine::Engine& engine, const std::string& name) {
    const std::filesystem::path path = playScript(name);
    std::ifstream in(path);
    if (!in) return {"cannot read " + path.string(), TraceLog(std::vector<std::string>{})};
    std::stringstream text;
    text << in.rdbuf();
    sparkle::ScriptError error;
    auto commands = sparkle::parseScript(text.str(), error);
    if (!commands) {
        return {path.string() + ":" + std::to_string(error.line) + ": " + error.message,
                TraceLog(std::vector<std::string>{})};
    }
    // Earlier work on the same engine may have left captured lines, so the result starts at this
    // index: with 5 lines before and 12 after, the play's trace holds 7.
    const size_t before = engine.trace().captured().size();
    sparkle::RunnerHooks hooks;
    hooks.shot = [](const std::string&) { return true; };
    sparkle::Runner(engine, hooks, 0).run(*commands);
    const std::vector<std::string>& all = engine.trace().captured();
    return {"", TraceLog(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()))};
}

}  // namespace test_support
