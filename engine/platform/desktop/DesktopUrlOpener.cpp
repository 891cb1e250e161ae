/*
 * Turns a URL into a trace entry, an optional notice and, when allowed, a browser process. open()
 * decides once, from the setting, isWebUrl() and the presence of a spawn function, and both the
 * notice text and the launch follow that decision. The default spawn function leads to
 * spawnDetached(), which starts the program and leaves waiting for its exit to a detached thread.
 */
#include "engine/platform/desktop/DesktopUrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "engine/core/Log.h"
#include "engine/platform/desktop/DesktopNotices.h"
#include "engine/platform/recording/RecordingUrlOpener.h"

extern char** environ;

namespace engine {
namespace {

// Only `text` is folded to lower case, and only for ASCII letters, so `prefix` must be passed in
// lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The URL as one line for a notice: control characters shown as "?", at most 300 bytes.
std::string printable(std::string_view url) {
    std::string out;
    for (unsigned char c : url.substr(0, 300)) out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    if (url.size() > 300) out += "...";
    return out;
}

}  // namespace

pid_t spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow the strings in `argv`, which outlive the spawn call; the list must end
    // in a null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so the message is built from rc and not from
    // errno.
    int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        log("cannot start %s: %s", argv[0].c_str(), std::strerror(rc));
        return -1;
    }
    // The caller does not wait; a small thread collects the exit status instead.
    try {
        std::thread([pid] {
            // A signal can interrupt the wait before the child ends, so EINTR means wait again.
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error& e) {
        log("started %s (pid %d) but cannot reap it: %s", argv[0].c_str(), static_cast<int>(pid), e.what());
    }
    return pid;
}

DesktopUrlOpener::DesktopUrlOpener(bool openWebUrls, Spawn spawn)
    : openWebUrls_(openWebUrls), spawn_(std::move(spawn)) {}

DesktopUrlOpener::Spawn DesktopUrlOpener::defaultSpawn() {
    return [](const std::vector<std::string>& argv) { spawnDetached(argv); };
}

bool DesktopUrlOpener::isWebUrl(std::string_view url) {
    size_t rest;
    if (startsWithNoCase(url, "http://")) {
        rest = 7;
    } else if (startsWithNoCase(url, "https://")) {
        rest = 8;
    } else {
        return false;
    }
    if (url.size() == rest) return false;
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

void DesktopUrlOpener::open(std::string_view url) {
    traceUrlOpened(url);
    // An empty spawn function counts as opening switched off, so the call below never meets one.
    const bool browse = openWebUrls_ && isWebUrl(url) && spawn_;
    if (notices_) notices_->post((browse ? "opening in the browser: " : "would open: ") + printable(url));
    if (!browse) return;
    // An argument vector, never a shell: the URL cannot become a command.
    spawn_({"xdg-open", std::string(url)});
}

}  // namespace engine
