/*
 * Looks a setting up in three maps, in a fixed order of strength: command line, bound environment
 * variable, settings file. The typed getters all go through get() and add the caller's fallback.
 * The environment is read at each lookup, while the file counts only once loadFile() has run.
 */
#include "engine/platform/Settings.h"

#include <cstdlib>
#include <fstream>

#include "engine/core/Log.h"

namespace engine {
namespace {

std::string trim(std::string_view s) {
    // Dropping \r lets files with Windows line ends parse too.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

void Settings::setFromCommandLine(std::string key, std::string value) { commandLine_[std::move(key)] = std::move(value); }

void Settings::bindEnvironment(std::string key, std::string variable) { environment_[std::move(key)] = std::move(variable); }

bool Settings::loadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return true;
    bool good = true;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        // The first '=' splits the line, so "a = b=c" gives key "a" and value "b=c". "a =" is
        // valid and stores an empty value, while "= b" is malformed.
        size_t eq = t.find('=');
        if (eq == std::string::npos || trim(t.substr(0, eq)).empty()) {
            log("settings file %s, line %d: expected key = value", path.c_str(), number);
            good = false;
            continue;
        }
        // A key that appears twice keeps its last value, also across several loaded files.
        file_[trim(t.substr(0, eq))] = trim(t.substr(eq + 1));
    }
    return good;
}

std::optional<std::string> Settings::get(std::string_view key) const {
    if (auto it = commandLine_.find(key); it != commandLine_.end()) return it->second;
    if (auto it = environment_.find(key); it != environment_.end()) {
        // A variable that is set but empty counts as given and hides the file's value; only an
        // unset one falls through.
        if (const char* v = std::getenv(it->second.c_str())) return std::string(v);
    }
    if (auto it = file_.find(key); it != file_.end()) return it->second;
    return std::nullopt;
}

std::string Settings::getOr(std::string_view key, std::string_view fallback) const {
    auto v = get(key);
    return v ? *v : std::string(fallback);
}

double Settings::getNumber(std::string_view key, double fallback) const {
    auto v = get(key);
    if (!v || v->empty()) return fallback;
    char* end = nullptr;
    double d = std::strtod(v->c_str(), &end);
    // The whole text must be consumed: "12px" stops at 'p' and gives the fallback, as does text
    // with no number at all.
    if (end == v->c_str() || *end != '\0') {
        log("setting %.*s: '%s' is not a number; using %g", static_cast<int>(key.size()), key.data(), v->c_str(),
            fallback);
        return fallback;
    }
    return d;
}

bool Settings::getFlag(std::string_view key, bool fallback) const {
    auto v = get(key);
    if (!v) return fallback;
    // Matching is exact and case-sensitive, so "TRUE" gives the fallback.
    if (*v == "1" || *v == "true" || *v == "yes" || *v == "on") return true;
    if (*v == "0" || *v == "false" || *v == "no" || *v == "off") return false;
    return fallback;
}

}  // namespace engine
