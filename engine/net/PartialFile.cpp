/*
 * Writes a download into a temporary file beside its destination and moves it to the final name by
 * a rename, so a reader sees either the old file or the complete new one. A caller runs create(),
 * then write() for each block, then commit(); discard() drops whatever was not committed. An empty
 * temporary_ means there is nothing to commit or remove. A failed commit() leaves the temporary
 * file in place, and discard() or the destructor takes it away.
 */
#include "engine/net/PartialFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/platform/OutputFile.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr auto kLeftoverAge = std::chrono::minutes(1);

std::string errnoText(const char* what, const std::string& path, int error) {
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

// Removes temporary files of `destination` older than a minute: what a killed process left.
// Younger ones may belong to a download still running in another process, so they stay.
void removeLeftovers(const std::string& destination) {
    const fs::path target(destination);
    const std::string prefix = target.filename().string() + std::string(kPartialMarker);
    fs::path folder = target.parent_path();
    // A bare file name has an empty parent path, which stands for the current folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    const auto cutoff = fs::file_time_type::clock::now() - kLeftoverAge;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        // For "a.bin" the prefix is "a.bin.partial-", so "a.bin.partial-4321-1" is a candidate and
        // "b.bin.partial-4321-1" is passed over.
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::error_code statError;
        if (!it->is_regular_file(statError)) continue;
        const auto written = fs::last_write_time(it->path(), statError);
        // A file whose time cannot be read is kept, like one that is too young.
        if (statError || written > cutoff) continue;
        fs::remove(it->path(), statError);
    }
}

// Flushes a folder's entries so a rename into it survives a power cut; best effort.
void syncFolder(const std::string& file) {
    fs::path folder = fs::path(file).parent_path();
    if (folder.empty()) folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool PartialFile::create(const std::string& destination, std::string* error) {
    static std::atomic<std::uint64_t> sequence{0};
    discard();
    destination_ = destination;
    removeLeftovers(destination);
    // The process id separates processes and the counter separates downloads within one, so two
    // downloads of the same destination get different names.
    std::string name = destination + std::string(kPartialMarker) + std::to_string(::getpid()) + "-" +
                       std::to_string(sequence.fetch_add(1) + 1);
    // O_EXCL makes the open fail if the name already exists, so a file left by someone else is
    // never written into.
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        if (error) *error = errnoText("cannot create", name, errno);
        return false;
    }
    temporary_ = std::move(name);
    return true;
}

bool PartialFile::write(const char* data, std::size_t size, std::string* error) {
    std::size_t written = 0;
    while (written < size) {
        // The system may take only part of a block: if 60 of 100 bytes are written, the next round
        // sends the remaining 40.
        ssize_t n = ::write(fd_, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errnoText("cannot write", temporary_, errno);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void PartialFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string PartialFile::commit() {
    if (temporary_.empty()) return "no temporary file";
    // A file closed for another writer is opened again to flush what it wrote.
    int fd = fd_ >= 0 ? fd_ : ::open(temporary_.c_str(), O_WRONLY | O_CLOEXEC);
    // From here the local fd owns the descriptor, so a later discard() cannot close it a second
    // time.
    fd_ = -1;
    if (fd < 0) return errnoText("cannot open", temporary_, errno);
    if (::fsync(fd) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return errnoText("cannot flush", temporary_, error);
    }
    if (::close(fd) != 0) return errnoText("cannot close", temporary_, errno);
    // Only a regular file is replaced; anything else at the destination stays.
    if (std::string why; !replaceableFile(destination_, &why)) return why;
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        return errnoText("cannot move the download to", destination_, errno);
    }
    // The temporary name no longer exists after the rename; clearing it leaves discard() nothing
    // to unlink.
    temporary_.clear();
    syncFolder(destination_);
    return {};
}

void PartialFile::discard() {
    close();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace engine
