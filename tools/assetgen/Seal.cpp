/*
 * Turns a finished folder into two outputs: a checksum manifest and a zip archive built byte by
 * byte in the classic, non-zip64 layout. Both start from the same sorted in-memory list of files
 * and end in the same replace-by-rename step, so unchanged input gives the same file order each
 * time. The manifest leaves itself out, while the archive takes it in, so the manifest has to be
 * written first if the archive is to carry a current one. Whole files and the whole archive are
 * held in memory.
 */
#include "tools/assetgen/Seal.h"

#include <libdeflate.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace assetgen {
namespace {

struct PackFile {
    std::string name;  // relative, with forward slashes
    std::string bytes;
};

bool readAll(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Every regular file under `dir` but the manifest, sorted by name (byte order).
bool collect(const fs::path& dir, bool withManifest, std::vector<PackFile>& files) {
    // Traversal errors land in this code instead of being thrown; one ends the loop early and is
    // reported after it, so a partial list is never returned as success.
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "assetgen: %s is not a folder\n", dir.c_str());
        return false;
    }
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string name = it->path().lexically_relative(dir).generic_string();
        // The whole relative path is compared, so only the manifest at the root is skipped; a file
        // of the same name in a subfolder is still listed.
        if (!withManifest && name == kPackManifest) continue;
        PackFile file{name, {}};
        if (!readAll(it->path(), file.bytes)) {
            std::fprintf(stderr, "assetgen: cannot read %s\n", it->path().c_str());
            return false;
        }
        files.push_back(std::move(file));
    }
    if (ec) {
        std::fprintf(stderr, "assetgen: cannot list %s: %s\n", dir.c_str(), ec.message().c_str());
        return false;
    }
    // Directory iteration order is unspecified, so the sort is what makes repeated runs agree.
    std::sort(files.begin(), files.end(), [](const PackFile& a, const PackFile& b) { return a.name < b.name; });
    return true;
}

uint32_t crcOf(const std::string& bytes) { return libdeflate_crc32(0, bytes.data(), bytes.size()); }

// Writes `bytes` to `out` through a temporary file beside it, so a failed run leaves no half
// file, and never over anything but a regular file.
bool writeReplacing(const fs::path& out, const std::string& bytes) {
    std::error_code ec;
    // The status is that of the link itself, so a symbolic link at the target is refused rather
    // than followed.
    auto status = fs::symlink_status(out, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        std::fprintf(stderr, "assetgen: %s exists and is not a regular file; not replaced\n", out.c_str());
        return false;
    }
    fs::path temporary = out;
    temporary += ".partial";
    {
        // The inner scope closes the stream before the rename. The flush check also catches a
        // failed open, since the stream then stays in its failed state.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", temporary.c_str());
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, out, ec);
    if (ec) {
        std::fprintf(stderr, "assetgen: cannot write %s: %s\n", out.c_str(), ec.message().c_str());
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// Appends the low 16 bits, least significant byte first, as zip fields require; put32 builds on
// it, so 0x04034b50 becomes the bytes 50 4b 03 04.
void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// The suffix match is case-sensitive: "a.png" is stored directly, while "a.PNG" still goes through
// a deflate attempt.
bool alreadyCompressed(const std::string& name) {
    auto ends = [&name](const char* suffix) {
        const std::string s(suffix);
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    return ends(".png") || ends(".mp3");
}

}  // namespace

bool writeManifest(const fs::path& dir) {
    std::vector<PackFile> files;
    if (!collect(dir, false, files)) return false;
    std::ostringstream text;
    text << "# sparkle asset pack: size crc32 path\n";
    for (const auto& f : files) {
        // The buffer holds only the size and checksum, at most 31 bytes with a 64-bit size; the
        // path is streamed separately, so its length doesn't matter. An empty file gives "0
        // 00000000 " before its path.
        char line[48];
        std::snprintf(line, sizeof line, "%zu %08" PRIx32 " ", f.bytes.size(), crcOf(f.bytes));
        text << line << f.name << '\n';
    }
    return writeReplacing(dir / kPackManifest, text.str());
}

bool writeZip(const fs::path& dir, const fs::path& out, const std::string& prefix) {
    std::vector<PackFile> files;
    if (!collect(dir, true, files)) return false;
    // The value 0xffff in the count field is reserved to signal zip64, so 65534 files is the most
    // accepted.
    if (files.size() >= 0xffff) {
        std::fprintf(stderr, "assetgen: %zu files are more than a zip archive without zip64 holds\n", files.size());
        return false;
    }
    libdeflate_compressor* deflater = libdeflate_alloc_compressor(9);
    if (!deflater) return false;
    std::string archive, directory;
    // A fixed date (1 January 1980, the format's first day) keeps the archive reproducible.
    constexpr uint32_t kDosDate = (0 << 9) | (1 << 5) | 1;
    constexpr uint32_t kUtf8Names = 1u << 11;
    bool ok = true;
    for (const auto& f : files) {
        // The prefix is joined as given, so it must bring its own trailing slash.
        const std::string name = prefix + f.name;
        const uint32_t crc = crcOf(f.bytes);
        std::string packed;
        uint16_t method = 0;
        if (!alreadyCompressed(f.name) && !f.bytes.empty()) {
            packed.resize(libdeflate_deflate_compress_bound(deflater, f.bytes.size()));
            size_t made = libdeflate_deflate_compress(deflater, f.bytes.data(), f.bytes.size(), packed.data(), packed.size());
            // Deflate is kept only when it saves space: 1000 bytes packed to 400 use method 8, but
            // packed to 1000 or more they stay stored as method 0.
            if (made > 0 && made < f.bytes.size()) {
                packed.resize(made);
                method = 8;
            }
        }
        const std::string& data = method == 8 ? packed : f.bytes;
        const uint64_t offset = archive.size();
        // The sum is 64-bit so it can't wrap before the test; 30 is the fixed part of the local
        // header.
        if (offset + 30 + name.size() + data.size() >= 0xffffffffu || name.size() > 0xffff) {
            std::fprintf(stderr, "assetgen: the pack is too large for a zip archive without zip64\n");
            ok = false;
            // Leaves the loop rather than returning, so the compressor is still freed below.
            break;
        }
        put32(archive, 0x04034b50);
        put16(archive, 20);
        put16(archive, kUtf8Names);
        put16(archive, method);
        put16(archive, 0);
        put16(archive, kDosDate);
        // The checksum covers the uncompressed bytes, whichever method was chosen; the packed size
        // comes before the original size.
        put32(archive, crc);
        put32(archive, static_cast<uint32_t>(data.size()));
        put32(archive, static_cast<uint32_t>(f.bytes.size()));
        put16(archive, static_cast<uint32_t>(name.size()));
        put16(archive, 0);
        archive += name;
        archive += data;

        // The central directory entry repeats the local header's values, and the two must agree.
        // It is gathered separately because it follows all the file data.
        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | 20);  // made on a Unix system, version 2.0
        put16(directory, 20);
        put16(directory, kUtf8Names);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, kDosDate);
        put32(directory, crc);
        put32(directory, static_cast<uint32_t>(data.size()));
        put32(directory, static_cast<uint32_t>(f.bytes.size()));
        put16(directory, static_cast<uint32_t>(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        // The Unix mode sits in the upper 16 bits, which readers interpret by the Unix marker in
        // the "made by" field above.
        put32(directory, 0100644u << 16);  // a regular file, rw-r--r--
        // Points back to this file's local header, counted from the start of the archive.
        put32(directory, static_cast<uint32_t>(offset));
        directory += name;
    }
    libdeflate_free_compressor(deflater);
    if (!ok) return false;
    if (archive.size() + directory.size() >= 0xffffffffu) {
        std::fprintf(stderr, "assetgen: the pack is too large for a zip archive without zip64\n");
        return false;
    }
    // Taken before the directory is appended, since the end record needs the position where it
    // begins.
    const auto directoryAt = static_cast<uint32_t>(archive.size());
    archive += directory;
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    // The count appears twice, for this disk and for the whole archive; they are equal because
    // there is only one disk.
    put16(archive, static_cast<uint32_t>(files.size()));
    put16(archive, static_cast<uint32_t>(files.size()));
    put32(archive, static_cast<uint32_t>(directory.size()));
    put32(archive, directoryAt);
    put16(archive, 0);
    return writeReplacing(out, archive);
}

}  // namespace assetgen
