#pragma once
// What the end-to-end tests share: running the sparkle program, reading its trace back as
// events with typed fields, and putting screenshots side by side in a contact sheet.

#include <jansson.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;
constexpr double kFrame = 1.0 / 30;
// "Within one frame".
constexpr double kTolerance = kFrame + 1e-6;

// One trace line, parsed.
struct Event {
    double t = 0;
    std::string ev;
    json_t* json = nullptr;  // owned by the TraceFile
    std::string str(const char* key) const {
        json_t* v = json_object_get(json, key);
        return json_is_string(v) ? json_string_value(v) : std::string();
    }
    double num(const char* key) const { return json_number_value(json_object_get(json, key)); }
    long long integer(const char* key) const { return json_integer_value(json_object_get(json, key)); }
    bool flag(const char* key) const { return json_is_true(json_object_get(json, key)); }
    bool has(const char* key) const { return json_object_get(json, key) != nullptr; }
};

// A whole trace file; lines that are not JSON are kept apart.
class TraceFile {
public:
    explicit TraceFile(const fs::path& path) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            json_error_t err;
            json_t* j = json_loads(line.c_str(), 0, &err);
            if (!j) {
                bad_.push_back(line);
                continue;
            }
            const char* ev = json_string_value(json_object_get(j, "ev"));
            events_.push_back({json_number_value(json_object_get(j, "t")), ev ? ev : "", j});
        }
    }
    ~TraceFile() {
        for (auto& e : events_) json_decref(e.json);
    }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    const std::vector<Event>& events() const { return events_; }
    const std::vector<std::string>& badLines() const { return bad_; }

    // Every event of a kind that matches, in order.
    std::vector<const Event*> all(const std::string& kind,
                                  const std::function<bool(const Event&)>& pred = nullptr) const {
        std::vector<const Event*> out;
        for (const auto& e : events_)
            if (e.ev == kind && (!pred || pred(e))) out.push_back(&e);
        return out;
    }
    // The first event of a kind at or after `from` that matches.
    const Event* first(const std::string& kind, double from,
                       const std::function<bool(const Event&)>& pred = nullptr) const {
        for (const auto& e : events_)
            if (e.ev == kind && e.t >= from - 1e-9 && (!pred || pred(e))) return &e;
        return nullptr;
    }
    // The time a scene entered or was shown, the n-th time (from 0).
    const Event* scene(const std::string& name, const char* phase, int nth = 0) const {
        for (const auto& e : events_)
            if (e.ev == "scene" && e.str("name") == name && e.str("phase") == phase && nth-- == 0) return &e;
        return nullptr;
    }

private:
    std::vector<Event> events_;
    std::vector<std::string> bad_;
};

// Runs the program in `cwd` and returns its exit status.
inline int runSparkle(const std::vector<std::string>& args, const fs::path& cwd) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<std::string> copy = args;
        std::string program = SPARKLE_BIN;
        std::vector<char*> argv{program.data()};
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of this build's e2e area, new and empty, named for the test and the process.
inline fs::path freshDir(const std::string& name) {
    fs::path dir = fs::path(std::getenv("SPARKLE_BUILD")) / "e2e" / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline fs::path e2eScript(const std::string& name) {
    return fs::path(std::getenv("SPARKLE_FIXTURES")) / ".." / "e2e" / name;
}

}  // namespace e2e
