#include "shell/Script.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace sparkle {
namespace {

bool number(const std::string& word, double& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return *end == '\0' && std::isfinite(out);
}

std::string trimLeft(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

}  // namespace

std::optional<std::vector<Command>> parseScript(const std::string& text, ScriptError& error) {
    std::vector<Command> out;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = {lineNo, why};
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = trimLeft(raw);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        Command c{};
        c.line = lineNo;
        auto numbers = [&](size_t count, std::initializer_list<double*> outs) -> bool {
            if (args.size() != count) return false;
            size_t i = 0;
            for (double* o : outs)
                if (!number(args[i++], *o)) return false;
            return true;
        };
        if (verb == "wait") {
            c.kind = Command::Kind::Wait;
            if (!numbers(1, {&c.seconds}) || c.seconds < 0) return fail("wait takes one time in seconds (0 or more)");
        } else if (verb == "tap" || verb == "down" || verb == "move" || verb == "up") {
            c.kind = verb == "tap"    ? Command::Kind::Tap
                     : verb == "down" ? Command::Kind::Down
                     : verb == "move" ? Command::Kind::Move
                                      : Command::Kind::Up;
            if (!numbers(2, {&c.x, &c.y})) return fail(verb + " takes a point: X Y");
        } else if (verb == "drag") {
            c.kind = Command::Kind::Drag;
            if (!numbers(5, {&c.x, &c.y, &c.x2, &c.y2, &c.seconds}) || c.seconds < 0)
                return fail("drag takes X1 Y1 X2 Y2 SECONDS");
        } else if (verb == "key") {
            c.kind = Command::Kind::KeyBack;
            if (args.size() != 1 || args[0] != "back") return fail("key takes the key name back");
            c.text = args[0];
        } else if (verb == "host") {
            c.kind = Command::Kind::Host;
            size_t at = line.find("host") + 4;
            c.text = trimLeft(line.substr(at));
            if (c.text.empty()) return fail("host takes the message text");
        } else if (verb == "shot") {
            c.kind = Command::Kind::Shot;
            if (args.size() != 1) return fail("shot takes one file name");
            c.text = args[0];
        } else if (verb == "dump") {
            c.kind = Command::Kind::Dump;
            if (!args.empty()) return fail("dump takes nothing");
        } else if (verb == "kv") {
            c.kind = Command::Kind::Kv;
            if (args.size() != 1) return fail("kv takes one key");
            c.text = args[0];
        } else if (verb == "relaunch") {
            c.kind = Command::Kind::Relaunch;
            if (!args.empty()) return fail("relaunch takes nothing");
        } else {
            return fail("unknown command '" + verb + "'");
        }
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace sparkle
