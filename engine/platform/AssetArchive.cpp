/*
 * Serves the entries of a zip archive by name from a read-only mapping of the file. Opening maps
 * the file and checks the whole directory once, recording for each entry where its data lies; an
 * archive that fails any check is not returned. Reading relies on those checks for its offsets,
 * then copies or inflates the data and compares the checksum. Lookups and reads do not change the
 * object, so threads can share it without a lock. Refusals come back as text.
 */
#include "engine/platform/AssetArchive.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace engine {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// Sizes of the records' fixed parts; names, extra fields and comments follow them and are added
// from their length fields.
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kZip64LocatorSize = 20;
// The comment's length is a 16-bit field, which bounds how far back the end record can start.
constexpr size_t kMaxComment = 0xffff;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// Deflate cannot shrink data by more than about 1032 to 1: an entry that claims more is a lie,
// and its claimed size is never allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;
// No asset is anywhere near this; a larger claim is refused before anything is allocated.
constexpr uint32_t kMaxEntrySize = 512u << 20;

// Read byte by byte, since zip fields are little-endian and may sit at odd addresses in the
// mapping.
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Why an entry's name is refused, or empty when it is acceptable. Names are looked up, never
// used as paths, but one that is absolute or climbs out marks a forged or broken archive.
std::string badName(std::string_view name) {
    if (name.empty()) return "an entry has an empty name";
    if (name.find('\0') != std::string_view::npos) return "an entry name holds a NUL byte";
    if (name.find('\\') != std::string_view::npos) return "entry name '" + std::string(name) + "' holds a backslash";
    if (name.front() == '/') return "entry name '" + std::string(name) + "' is an absolute path";
    size_t start = 0;
    // The <= lets a name ending in a slash finish with one empty component. Whole components are
    // compared: "a/../b" is refused, "a/..b" is accepted.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..")
            return "entry name '" + std::string(name) + "' climbs out of the archive with ..";
        start = end + 1;
    }
    return {};
}

}  // namespace

// Returns null with the reason in error, or the parsed archive with error left as it was.
std::shared_ptr<const AssetArchive> AssetArchive::open(const std::string& path, std::string& error) {
    std::shared_ptr<AssetArchive> archive(new AssetArchive);
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(path, ec);
    // Only the recorded path is canonical; the file is opened by the path given, which is also the
    // fallback here.
    archive->path_ = ec ? path : canonical.string();

    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return nullptr;
    }
    // Besides refusing hopeless files, this keeps bytes_ - kEndSize in parse() from wrapping below
    // zero and avoids mapping an empty file.
    if (static_cast<uint64_t>(st.st_size) < kEndSize) {
        ::close(fd);
        error = "not a zip archive (too short: " + std::to_string(st.st_size) + " bytes)";
        return nullptr;
    }
    // The mapping stays valid after the descriptor is closed.
    void* mapped = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) {
        error = std::string("cannot map: ") + std::strerror(errno);
        return nullptr;
    }
    // From here the destructor unmaps, so a failed parse needs no cleanup of its own.
    archive->data_ = static_cast<const unsigned char*>(mapped);
    archive->bytes_ = static_cast<size_t>(st.st_size);
    if (auto why = archive->parse()) {
        error = std::move(*why);
        return nullptr;
    }
    return archive;
}

AssetArchive::~AssetArchive() {
    if (data_) ::munmap(const_cast<unsigned char*>(data_), bytes_);
}

// Returns the reason for refusal, or nullopt when the whole directory is sound.
std::optional<std::string> AssetArchive::parse() {
    // The end record: the last signature from which a record with its comment fits the file.
    size_t end = bytes_ - kEndSize;
    // A file of 100000 bytes is searched from 99978 down to 34443; one of 100 bytes from 78 down
    // to 0.
    const size_t lowest = bytes_ - kEndSize > kMaxComment ? bytes_ - kEndSize - kMaxComment : 0;
    for (;; --end) {
        // The length test skips signature bytes that merely occur inside a comment, if the length
        // read there runs past the file. Bytes after the record are tolerated.
        if (le32(data_ + end) == kEndSignature && end + kEndSize + le16(data_ + end + 20) <= bytes_) break;
        // Tested before the decrement, so end cannot wrap below 0.
        if (end == lowest) return "not a zip archive, or truncated (no end of central directory)";
    }
    const unsigned char* e = data_ + end;
    const uint16_t disk = le16(e + 4), cdDisk = le16(e + 6);
    const uint16_t diskEntries = le16(e + 8), totalEntries = le16(e + 10);
    const uint32_t cdSize = le32(e + 12), cdOffset = le32(e + 16);
    // The zip64 locator, if present, sits directly before the end record.
    if (end >= kZip64LocatorSize && le32(data_ + end - kZip64LocatorSize) == kZip64LocatorSignature)
        return std::string("zip64 archives are not supported");
    // Fields filled with ones mean that the real value is in a zip64 record.
    if (totalEntries == 0xffff || cdSize == 0xffffffff || cdOffset == 0xffffffff)
        return std::string("zip64 archives are not supported");
    if (disk != 0 || cdDisk != 0 || diskEntries != totalEntries)
        return std::string("archives split over several disks are not supported");
    // Added in 64 bits, since two 32-bit values could wrap. Comparing with end, not the file size,
    // keeps the directory in front of the end record.
    if (static_cast<uint64_t>(cdOffset) + cdSize > end)
        return "the central directory (" + std::to_string(cdSize) + " bytes at " + std::to_string(cdOffset) +
               ") lies beyond the file's end: truncated or damaged";

    // Each entry's local header and data, to check that none overlaps another.
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    size_t at = cdOffset;
    const size_t cdEnd = static_cast<size_t>(cdOffset) + cdSize;
    for (uint32_t i = 0; i < totalEntries; ++i) {
        // The fixed part must fit before its fields are read; the variable part is checked once
        // its lengths are known.
        if (at + kCentralSize > cdEnd || le32(data_ + at) != kCentralSignature)
            return "central directory entry " + std::to_string(i) + " is damaged";
        const unsigned char* c = data_ + at;
        const uint16_t flags = le16(c + 8), method = le16(c + 10);
        const uint32_t crc = le32(c + 16), compressed = le32(c + 20), size = le32(c + 24);
        const uint16_t nameLength = le16(c + 28), extraLength = le16(c + 30), commentLength = le16(c + 32);
        const uint32_t localOffset = le32(c + 42);
        const size_t next = at + kCentralSize + nameLength + extraLength + commentLength;
        if (next > cdEnd) return "central directory entry " + std::to_string(i) + " runs past the directory";
        std::string name(reinterpret_cast<const char*>(c + kCentralSize), nameLength);
        // Advanced before the checks below, because folder entries leave the loop body early and
        // the next round must not read the same record again.
        at = next;
        // Also guarantees a name that is not empty, which name.back() below needs.
        if (auto why = badName(name); !why.empty()) return why;
        if (compressed == 0xffffffff || size == 0xffffffff || localOffset == 0xffffffff)
            return "entry '" + name + "' needs zip64, which is not supported";
        if (flags & 1u) return "entry '" + name + "' is encrypted, which is not supported";

        // The local header gives the data's start; header and data lie before the directory.
        if (static_cast<uint64_t>(localOffset) + kLocalSize > cdOffset || le32(data_ + localOffset) != kLocalSignature)
            return "entry '" + name + "' has no local header where the directory says (offset " +
                   std::to_string(localOffset) + ")";
        const unsigned char* l = data_ + localOffset;
        // The local header has its own name and extra lengths, which may differ from the
        // directory's, so the data's start must come from it. At offset 100 with a 9-byte name and
        // 4 extra bytes, the data starts at 143.
        const uint64_t dataOffset = uint64_t{localOffset} + kLocalSize + le16(l + 26) + le16(l + 28);
        const uint64_t dataEnd = dataOffset + compressed;
        if (dataEnd > cdOffset)
            return "entry '" + name + "' (" + std::to_string(compressed) + " bytes at " + std::to_string(dataOffset) +
                   ") runs past the data area: truncated or damaged";
        // Folders are recorded too, so their headers take part in the overlap check.
        spans.emplace_back(localOffset, dataEnd);

        if (name.back() == '/') {
            if (size != 0) return "folder entry '" + name + "' holds data";
            continue;  // a folder: nothing to read
        }
        if (size > kMaxEntrySize) return "entry '" + name + "' claims " + std::to_string(size) + " bytes";
        // read() copies size bytes for a stored entry, while only compressed bytes were checked
        // against the data area; the two must agree.
        if (method == kStored && compressed != size)
            return "stored entry '" + name + "' has different stored and full sizes";
        // Ten compressed bytes may claim at most 10 * 1032 + 64 = 10384 bytes.
        if (method == kDeflated && size > uint64_t{compressed} * kMaxDeflateRatio + 64)
            return "entry '" + name + "' claims more bytes than its compressed data can hold";
        Entry entry;
        entry.dataOffset = dataOffset;
        entry.compressedSize = compressed;
        entry.size = size;
        entry.crc = crc;
        // Other methods are kept here and refused by read(), so one such entry does not make the
        // whole archive unusable.
        entry.method = method;
        // The name may have been moved from even when the insertion fails, so the message builds
        // it again from the mapping.
        if (!entries_.emplace(std::move(name), entry).second)
            return "entry '" + std::string(reinterpret_cast<const char*>(c + kCentralSize), nameLength) +
                   "' is listed twice";
    }
    // Once sorted by start, comparing neighbours is enough. Spans 0-50 and 40-90 overlap; 0-50 and
    // 50-90 merely touch and pass.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return "two entries overlap (at offset " + std::to_string(spans[i].first) + "): damaged or forged";
    return std::nullopt;
}

// The full size as the directory lists it. Folders were not recorded, so they give nullopt like
// unknown names.
std::optional<uint64_t> AssetArchive::size(std::string_view name) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second.size;
}

std::vector<std::string> AssetArchive::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [name, entry] : entries_) out.push_back(name);
    return out;
}

// Returns a copy that does not depend on the mapping. The error is optional and leaves out the
// entry's name, so a caller that wants it must add it.
std::optional<std::string> AssetArchive::read(std::string_view name, std::string* error) const {
    auto fail = [error](std::string why) -> std::optional<std::string> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    auto it = entries_.find(name);
    if (it == entries_.end()) return fail("no such entry");
    const Entry& entry = it->second;
    // No bounds check is needed: parse() has shown that the compressed bytes lie before the
    // directory.
    const unsigned char* in = data_ + entry.dataOffset;
    std::string out;
    if (entry.method == kStored) {
        out.assign(reinterpret_cast<const char*>(in), entry.size);
    } else if (entry.method == kDeflated) {
        // The size was capped by parse() in absolute terms and against the compressed size, so a
        // forged claim cannot cause a huge allocation.
        out.resize(entry.size);
        // A decompressor per read: reads come from several threads, and one costs little.
        libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
        if (!inflater) return fail("out of memory");
        size_t made = 0;
        const libdeflate_result result =
            libdeflate_deflate_decompress(inflater, in, entry.compressedSize, out.data(), out.size(), &made);
        // Freed before the result is judged, so the failure return below does not leak it.
        libdeflate_free_decompressor(inflater);
        // Given a place for the count, libdeflate also succeeds when the output is shorter than
        // the buffer, so made has to be compared as well.
        if (result != LIBDEFLATE_SUCCESS || made != entry.size) return fail("its compressed data is damaged");
    } else {
        return fail("compression method " + std::to_string(entry.method) + " is not supported");
    }
    // Checked on each read and for both methods, over the full bytes; opening an archive does not
    // verify any entry's contents.
    if (libdeflate_crc32(0, out.data(), out.size()) != entry.crc) return fail("its checksum does not match: damaged");
    return out;
}

}  // namespace engine
