/*
 * Lays out a zip archive byte by byte in memory, with libdeflate used only for compression and
 * checksums. Local headers and file data go straight into the archive, while the central directory
 * grows in a second string that is appended after the last entry, followed by the end record. The
 * offsets noted on the way let a test overwrite a single header field and then save the result to
 * disk.
 */
#pragma once
// Small zip archives made in a test, with the offsets of every header kept so that a test can
// break one field of an otherwise sound archive.

#include <libdeflate.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

struct ZipFile {
    std::string name;
    std::string data;
    bool deflate = false;
};

struct BuiltZip {
    std::string bytes;
    std::vector<size_t> local;    // each entry's local header
    std::vector<size_t> central;  // each entry's central directory header
    size_t end = 0;               // the end of central directory record

    // Overwrites two bytes in place, low byte first, so 0x1234 becomes 34 12. The archive's length
    // and recorded offsets stay as they were; `at + 1` must lie inside `bytes`.
    void put16(size_t at, uint32_t v) {
        bytes[at] = static_cast<char>(v & 0xff);
        bytes[at + 1] = static_cast<char>((v >> 8) & 0xff);
    }
    void put32(size_t at, uint32_t v) {
        put16(at, v & 0xffff);
        put16(at + 2, v >> 16);
    }
    void writeTo(const std::filesystem::path& file) const {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
};

inline BuiltZip buildZip(const std::vector<ZipFile>& files) {
    BuiltZip zip;
    std::string directory;
    auto add16 = [](std::string& s, uint32_t v) {
        s.push_back(static_cast<char>(v & 0xff));
        s.push_back(static_cast<char>((v >> 8) & 0xff));
    };
    auto add32 = [&add16](std::string& s, uint32_t v) {
        add16(s, v & 0xffff);
        add16(s, v >> 16);
    };
    libdeflate_compressor* deflater = libdeflate_alloc_compressor(6);
    // Relative to the directory's start, which is unknown until all entry data is written.
    std::vector<size_t> centralInDirectory;
    for (const ZipFile& f : files) {
        std::string data = f.data;
        if (f.deflate) {
            // Sized for the worst case first, then cut to the length the compressor returns.
            data.resize(libdeflate_deflate_compress_bound(deflater, f.data.size()));
            data.resize(libdeflate_deflate_compress(deflater, f.data.data(), f.data.size(), data.data(), data.size()));
        }
        // Taken over the uncompressed bytes, whichever method stores them.
        const uint32_t crc = libdeflate_crc32(0, f.data.data(), f.data.size());
        const uint32_t method = f.deflate ? 8 : 0;
        zip.local.push_back(zip.bytes.size());
        // Both headers share their middle fields. The central one has two extra bytes before them
        // and fourteen after, so the name starts at 30 in a local header and at 46 in a central
        // one.
        for (std::string* s : {&zip.bytes, &directory}) {
            const bool central = s == &directory;
            if (central) centralInDirectory.push_back(directory.size());
            add32(*s, central ? 0x02014b50 : 0x04034b50);
            if (central) add16(*s, 20);
            add16(*s, 20);
            add16(*s, 0);
            add16(*s, method);
            add16(*s, 0);
            add16(*s, 0x21);
            add32(*s, crc);
            add32(*s, static_cast<uint32_t>(data.size()));
            add32(*s, static_cast<uint32_t>(f.data.size()));
            add16(*s, static_cast<uint32_t>(f.name.size()));
            add16(*s, 0);
            if (central) {
                add16(*s, 0);
                add16(*s, 0);
                add16(*s, 0);
                add32(*s, 0);
                add32(*s, static_cast<uint32_t>(zip.local.back()));
            }
            *s += f.name;
        }
        zip.bytes += data;
    }
    libdeflate_free_compressor(deflater);
    const size_t directoryAt = zip.bytes.size();
    // One stored entry "a" holding "hi" takes 30 + 1 + 2 bytes, so its central header lands at 33.
    for (size_t at : centralInDirectory) zip.central.push_back(directoryAt + at);
    zip.bytes += directory;
    zip.end = zip.bytes.size();
    add32(zip.bytes, 0x06054b50);
    add16(zip.bytes, 0);
    add16(zip.bytes, 0);
    add16(zip.bytes, static_cast<uint32_t>(files.size()));
    add16(zip.bytes, static_cast<uint32_t>(files.size()));
    add32(zip.bytes, static_cast<uint32_t>(directory.size()));
    add32(zip.bytes, static_cast<uint32_t>(directoryAt));
    add16(zip.bytes, 0);
    return zip;
}

// A pack manifest line for `name` holding `bytes`.
inline std::string packManifestLine(const std::string& name, const std::string& bytes) {
    // A 64-bit size needs at most 20 digits, so the text and its terminator take at most 31 bytes.
    char head[32];
    std::snprintf(head, sizeof head, "%zu %08x ", bytes.size(), libdeflate_crc32(0, bytes.data(), bytes.size()));
    return head + name + "\n";
}

}  // namespace test_support
