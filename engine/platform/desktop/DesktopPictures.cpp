/*
 * Finds the user's pictures folder and copies a picture into a folder under a new, time-stamped
 * name. The lookup tries the environment, then the user-dirs file, then "Pictures" in the home
 * folder, and does not check that the result exists. The copy reads the whole source into memory
 * before it creates the folder or the target, so an unreadable source leaves nothing behind.
 * Failures come back as nullopt, with the reason in why when the caller gave one.
 */
#include "engine/platform/desktop/DesktopPictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Returns nullopt so that a caller can set the reason and leave in one statement, whatever its
// optional holds.
std::nullopt_t fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return std::nullopt;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The XDG_PICTURES_DIR line of a user-dirs file: "$HOME/..." or an absolute path, in quotes.
std::optional<std::string> fromUserDirs(const fs::path& file, const std::string& home) {
    std::ifstream in(file);
    // The last usable line wins; relative or unquoted values are skipped without dropping an
    // earlier find.
    std::optional<std::string> found;
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        const std::string key = "XDG_PICTURES_DIR=";
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        // The character after "$HOME" must be '/' or the end, so "$HOMEWORK/a" is not expanded.
        // With home "/home/u", "$HOME/Art" becomes "/home/u/Art".
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            found = home + value.substr(5);
        else if (!value.empty() && value.front() == '/')
            found = value;
    }
    return found;
}

// Writes all of `bytes` to `fd`.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so each round continues at done.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> picturesDirectory(std::string* why) {
    // Only an absolute path is accepted, as a relative one would depend on the working directory.
    // An absolute value is returned without needing HOME.
    if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && env[0] == '/') return std::string(env);
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return fail(why, "HOME is not set to a folder");
    fs::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else
        config = fs::path(home) / ".config";
    if (auto dir = fromUserDirs(config / "user-dirs.dirs", home)) return dir;
    return (fs::path(home) / "Pictures").string();
}

std::optional<std::string> copyPictureInto(const std::string& source, const std::string& folder,
                                           const std::string& stem, std::time_t when, std::string* why) {
    // The source must be a plain file: a pipe or a device would block or never end.
    int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return fail(why, "cannot read " + source + ": " + std::strerror(errno));
    struct stat st {};
    // Checked on the open descriptor, so the file examined is the very one read below, even if the
    // name is replaced meanwhile.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return fail(why, source + " is not a regular file");
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The text is copied before ::close, which may change errno.
            std::string reason = std::strerror(errno);
            ::close(in);
            return fail(why, "cannot read " + source + ": " + reason);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(in);

    std::error_code ec;
    // An existing folder is not an error here; ec is set when the path cannot be made a folder.
    fs::create_directories(folder, ec);
    if (ec) return fail(why, "cannot make the folder " + folder + ": " + ec.message());

    char stamp[32];
    std::tm local{};
    localtime_r(&when, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
    const std::string base = (fs::path(folder) / (stem + " " + stamp)).string();
    // The stamp is only exact to the second, so photos saved within one second collide. The first
    // gets the plain name, the next " (2)", then " (3)", up to 1000 tries.
    for (int n = 1; n <= 1000; ++n) {
        std::string path = base + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".png";
        // O_EXCL: an existing name (a file, a link, anything) is never opened, let alone replaced.
        int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a taken name moves on to the next number; other errors would most likely repeat for
        // each name, so they end the attempt.
        if (out < 0 && errno == EEXIST) continue;
        if (out < 0) return fail(why, "cannot write " + path + ": " + std::strerror(errno));
        bool written = writeAll(out, bytes);
        std::string reason = written ? std::string() : std::strerror(errno);
        // Some file systems report a failed write only at close, so this counts as a failure too.
        // If writing had already failed, the earlier reason is kept.
        if (::close(out) != 0 && written) {
            written = false;
            reason = std::strerror(errno);
        }
        if (!written) {
            ::unlink(path.c_str());  // our own half-written file
            return fail(why, "cannot write " + path + ": " + reason);
        }
        return path;
    }
    return fail(why, "every name for the photo in " + folder + " is taken");
}

}  // namespace engine
