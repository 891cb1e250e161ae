/*
 * Writes a file through a 64 KiB buffer and remembers the first error until the next open().
 * open() checks the target by path and again by descriptor before emptying it; write() collects
 * bytes, and flush() and close() push them out and report whether everything since open()
 * succeeded. The destructor closes too, but its result is lost, so call close() to learn of a
 * failed last write.
 */
#include "engine/platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a file";
}

std::string notRegular(const std::string& path, mode_t mode) {
    return path + " is " + kindOf(mode) + ", not a regular file";
}

constexpr size_t kBufferBytes = 64 * 1024;

}  // namespace

// ENOENT also covers a missing parent folder, so true does not promise that the file can be
// created. A dangling link is still refused, because lstat finds the link itself.
bool replaceableFile(const std::string& path, std::string* why) {
    struct stat st {};
    // lstat: a symbolic link is judged itself, not what it points to.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        if (why) *why = "cannot look at " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    if (why) *why = notRegular(path, st.st_mode);
    return false;
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::open(const std::string& path) {
    // The old file is flushed while path_ still names it. Its error is then cleared, so a caller
    // who needs that result must call close() first.
    close();
    error_.clear();
    path_ = path;
    if (!replaceableFile(path, &error_)) return false;
    // O_NONBLOCK and no O_TRUNC until the file is known to be regular: a FIFO or a device
    // slipped in after the check is neither waited on nor truncated. O_NOFOLLOW refuses a link.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("cannot open", errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is passed on before ::close, which could overwrite it.
        fail("cannot look at", errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = notRegular(path, st.st_mode);
        ::close(fd);
        return false;
    }
    if (::ftruncate(fd, 0) != 0) {
        fail("cannot empty", errno);
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    return true;
}

void OutputFile::fail(const std::string& what, int errorNumber) {
    // Later failures are often consequences of the first, so only the first is kept.
    if (error_.empty()) error_ = what + " " + path_ + ": " + std::strerror(errorNumber);
}

void OutputFile::write(std::string_view bytes) {
    if (fd_ < 0 || !error_.empty()) return;
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferBytes) flush();
}

bool OutputFile::flush() {
    if (fd_ < 0) return error_.empty();
    size_t done = 0;
    while (error_.empty() && done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno; treating it as EIO also keeps the loop from
            // spinning forever.
            fail("cannot write", n < 0 ? errno : EIO);
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Emptied after a failure as well: the unwritten bytes are lost, but error_ stays set and
    // makes every later flush() or close() return false.
    buffer_.clear();
    return error_.empty();
}

bool OutputFile::close() {
    if (fd_ < 0) return error_.empty();
    flush();
    if (::close(fd_) != 0) fail("cannot write", errno);
    fd_ = -1;
    return error_.empty();
}

}  // namespace engine
