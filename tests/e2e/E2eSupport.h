#pragma once
// What the end-to-end tests share: running the sparkle program, reading its trace back as
// events with typed fields, and putting screenshots side by side in a contact sheet.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ScriptedPlay.h"
#include "tests/support/TraceLog.h"

namespace e2e {

namespace fs = std::filesystem;
constexpr double kFrame = 1.0 / 30;
// "Within one frame".
constexpr double kTolerance = kFrame + 1e-6;

// The trace file read back as typed events (tests/support, shared with the in-process tests).
using test_support::Event;
using TraceFile = test_support::TraceLog;

// Runs the program in `cwd` and returns its exit status (128 + the signal when a signal ended
// it). With `captureOutput` its output and error streams go to stdout.txt and stderr.txt there.
inline int runSparkle(const std::vector<std::string>& args, const fs::path& cwd, bool captureOutput = false) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (captureOutput) {
            int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0) _exit(126);
            dup2(out, 1);
            dup2(err, 2);
        }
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

inline fs::path e2eScript(const std::string& name) { return test_support::playScript(name); }

}  // namespace e2e
