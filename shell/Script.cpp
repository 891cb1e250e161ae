/*
 * Reads a script file into text and turns script text into the commands the runner plays.
 * parseScript takes the text line by line, splits each into a verb and its words, checks them and
 * stops at the first bad line, so a caller gets the whole list or one error, not a part of the
 * list. Each command keeps its line number, which lets a failure while running name the line.
 */
#include "shell/Script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace sparkle {
namespace {

bool number(const std::string& word, double& out) {
    // strtod would leave an empty word's end at its terminator, and it would pass as 0.
    if (word.empty()) return false;
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    // The whole word must be used up: 12px stops at the p and fails. nan and 1e400, which
    // overflows to infinity, fail the finite test. out is written even then.
    return *end == '\0' && std::isfinite(out);
}

// A time in seconds that a wait or a drag may take.
bool duration(const std::string& word, double& out) {
    return number(word, out) && out >= 0 && out <= kMaxScriptSeconds;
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
    // Cast first, as to_string of the double would give 3600.000000 in the messages.
    const std::string maxSeconds = std::to_string(static_cast<long>(kMaxScriptSeconds));
    const std::string waitError = "wait takes one time in seconds, from 0 to " + maxSeconds;
    auto fail = [&](const std::string& why) {
        error = {lineNo, why};
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // A NUL would cut a word short and hide what follows it.
        if (raw.find('\0') != std::string::npos) return fail("the line holds a NUL byte");
        std::string line = trimLeft(raw);
        // A # counts only at the start: in tap 1 2 # x it becomes an argument, and the line fails.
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
            if (args.size() != 1 || !duration(args[0], c.seconds))
                return fail(waitError);
        } else if (verb == "tap" || verb == "down" || verb == "move" || verb == "up") {
            c.kind = verb == "tap"    ? Command::Kind::Tap
                     : verb == "down" ? Command::Kind::Down
                     : verb == "move" ? Command::Kind::Move
                                      : Command::Kind::Up;
            if (!numbers(2, {&c.x, &c.y})) return fail(verb + " takes a point: X Y");
        } else if (verb == "drag") {
            c.kind = Command::Kind::Drag;
            // numbers runs first because it checks the count, so args[4] exists when duration
            // reads the time again for its range.
            if (!numbers(5, {&c.x, &c.y, &c.x2, &c.y2, &c.seconds}) || !duration(args[4], c.seconds))
                return fail("drag takes X1 Y1 X2 Y2 SECONDS, the time from 0 to " + maxSeconds + " seconds");
        } else if (verb == "key") {
            c.kind = Command::Kind::KeyBack;
            if (args.size() != 1 || args[0] != "back") return fail("key takes the key name back");
            c.text = args[0];
        } else if (verb == "host") {
            c.kind = Command::Kind::Host;
            // The text comes from the line, not from the split words, so spacing inside the
            // message survives. The first host in the line is the verb itself.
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

std::optional<std::string> readScriptFile(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read the script " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    // Opening a folder for reading succeeds, and only read would fail; the check gives a plainer
    // reason.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = "cannot read the script " + path + ": it is a folder";
        return std::nullopt;
    }
    std::string text;
    char buf[65536];
    while (true) {
        // Reads until 0 rather than to a size from fstat, as a pipe has none and may hand over its
        // data in short pieces.
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The message is built before close, which may change errno.
            error = "cannot read the script " + path + ": " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace sparkle
