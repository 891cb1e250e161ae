#pragma once
// A zip archive (a phone's application package) opened for reading assets in place: its
// central directory is read and checked once, then each entry's bytes come straight from a
// read-only mapping of the file, stored entries copied out and deflated ones inflated, their
// CRC-32 checked on every read. Once open it never changes, so any thread may read from it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AssetArchive {
public:
    // The archive at `path`; nothing, with the reason in `error`, when the file cannot be read,
    // is not a zip archive, is truncated or damaged (offsets or sizes beyond the file, entries
    // that overlap, a name given twice, a name that is absolute or climbs out with ".."), or
    // uses what is not supported (zip64, several disks, encrypted entries).
    static std::shared_ptr<const AssetArchive> open(const std::string& path, std::string& error);
    ~AssetArchive();
    AssetArchive(const AssetArchive&) = delete;
    AssetArchive& operator=(const AssetArchive&) = delete;

    // The archive's file, as opened (absolute).
    const std::string& path() const { return path_; }
    // Whether a file entry of that exact name is in the archive (folders are not entries).
    bool has(std::string_view name) const { return entries_.find(name) != entries_.end(); }
    // The uncompressed size of an entry.
    std::optional<uint64_t> size(std::string_view name) const;
    // The entries' names, sorted.
    std::vector<std::string> names() const;
    // The bytes of entry `name`; nothing, with the reason in `error` when given, when there is
    // no such entry, its data is damaged (a checksum or length that does not match) or it is
    // compressed by a method other than store or deflate.
    std::optional<std::string> read(std::string_view name, std::string* error = nullptr) const;

private:
    struct Entry {
        uint64_t dataOffset = 0;
        uint32_t compressedSize = 0;
        uint32_t size = 0;
        uint32_t crc = 0;
        uint16_t method = 0;
    };

    AssetArchive() = default;
    std::optional<std::string> parse();

    std::string path_;
    const unsigned char* data_ = nullptr;
    size_t bytes_ = 0;
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace engine
