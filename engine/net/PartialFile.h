#pragma once
// The temporary file of a download, whatever backend fills it: "<file>.partial-<pid>-<n>"
// beside the destination, created empty, flushed and renamed over the destination only when
// complete, removed on any failure. Temporary files a killed process left are removed when a
// later download of the same destination starts, once they are older than a minute.

#include <string>
#include <string_view>

namespace engine {

// The marker between a destination's file name and the rest of its temporary file name.
inline constexpr std::string_view kPartialMarker = ".partial-";

class PartialFile {
public:
    PartialFile() = default;
    // Removes the temporary file if it was neither committed nor discarded.
    ~PartialFile() { discard(); }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Clears old leftovers of `destination` and creates a new, empty temporary file; false
    // (with `error`) when it cannot be made.
    bool create(const std::string& destination, std::string* error);
    // Appends bytes; false (with `error`) on a write failure.
    bool write(const char* data, std::size_t size, std::string* error);
    // Closes the file without committing it (another writer fills it by path).
    void close();
    // Flushes the complete file and renames it over the destination, which must be a regular
    // file or absent; the reason it could not, or empty.
    std::string commit();
    // Closes and removes the temporary file.
    void discard();

    const std::string& path() const { return temporary_; }
    const std::string& destination() const { return destination_; }

private:
    std::string destination_;
    std::string temporary_;
    int fd_ = -1;
};

}  // namespace engine
