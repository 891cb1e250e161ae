#pragma once
// The headless runner's script: one command per line; '#' lines and blank lines are
// comments; times in seconds, points in design coordinates.

#include <optional>
#include <string>
#include <vector>

namespace sparkle {

struct Command {
    enum class Kind { Wait, Tap, Down, Move, Up, Drag, KeyBack, Host, Shot, Dump, Kv, Relaunch };
    Kind kind;
    int line = 0;
    double x = 0, y = 0, x2 = 0, y2 = 0, seconds = 0;
    std::string text;  // host message, shot file or key name
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// The longest time one wait or drag may take, in seconds (an hour of play).
constexpr double kMaxScriptSeconds = 3600;

// Parses a whole script; the first malformed line is reported with its number. A line
// holding a NUL byte is malformed, and so is a time that is negative, not finite or
// longer than kMaxScriptSeconds.
std::optional<std::vector<Command>> parseScript(const std::string& text, ScriptError& error);

// Reads a script file whole; nothing (and `error` says why) when it cannot be read, a
// folder included. Pipes are read to their end.
std::optional<std::string> readScriptFile(const std::string& path, std::string& error);

}  // namespace sparkle
