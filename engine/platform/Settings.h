#pragma once
// Named settings with three sources, strongest first: the command line, the environment,
// a settings file ("key = value" lines, # comments) in the writable directory. A setting
// given by none of them takes the default that its reader names.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Settings {
public:
    // A value from the command line; beats every other source.
    void setFromCommandLine(std::string key, std::string value);
    // Ties a setting to an environment variable, consulted after the command line.
    void bindEnvironment(std::string key, std::string variable);
    // Reads a settings file; a missing file is not an error. Returns false (and logs why)
    // for a file that exists but has a malformed line; the good lines are kept.
    bool loadFile(const std::string& path);

    std::optional<std::string> get(std::string_view key) const;
    std::string getOr(std::string_view key, std::string_view fallback) const;
    double getNumber(std::string_view key, double fallback) const;
    bool getFlag(std::string_view key, bool fallback) const;

private:
    std::map<std::string, std::string, std::less<>> commandLine_;
    std::map<std::string, std::string, std::less<>> environment_;
    std::map<std::string, std::string, std::less<>> file_;
};

}  // namespace engine
