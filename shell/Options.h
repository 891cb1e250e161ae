#pragma once
// Command-line options of the sparkle program (window and headless runner).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sparkle {

struct Options {
    bool headless = false;
    std::string assets;       // asset root; empty: the generated pack beside the program
    std::string data;         // writable directory and store; empty: the desktop default
    std::string startScene;   // build this scene first instead of the policy scene
    std::string script;       // commands to run (in the window: an autoplay at real speed)
    std::string trace;        // JSON Lines trace output
    std::string host;         // none | desktop; empty: none headless, desktop in the window
    std::string promoHost;
    std::string privacyHost;
    uint64_t seed = 1;
    int width = 640, height = 960;  // window pixels
    std::string renderer = "software";  // software | gles: what draws the frames
    bool help = false;
    bool verbose = false;       // the game's running commentary on the terminal too
    long monkey = 0;            // random events to feed instead of a script (headless)
    bool monkeyShrink = false;  // cut a failing run's replay down to the shortest that still fails
    std::string monkeyReplay;   // where the events fed are written; empty: monkey-<seed>.script
};

// Parses argv; on a bad option returns nothing and sets `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
// The usage text.
std::string usage();
// The usage text and what every option does (--help).
std::string helpText();

}  // namespace sparkle
