// The finished pack's manifest and its zip archive: run once the pictures and the sounds are
// all in the asset folder.
#pragma once

#include <filesystem>
#include <string>

namespace assetgen {

// The pack's manifest, at the pack's root: a comment line, then one line per file,
// "SIZE CRC32 PATH" (the CRC-32 in eight hexadecimal digits, the path the rest of the line),
// sorted by path. The game checks the pack against it before it runs.
inline constexpr const char* kPackManifest = "pack.manifest";

// Writes DIR/pack.manifest listing every file under DIR but itself. False (reported) on failure.
bool writeManifest(const std::filesystem::path& dir);

// Writes every file under DIR into the zip archive OUT, each under PREFIX ("" or "assets/"):
// pictures and sounds stored as they are (already compressed), the rest deflated. Replaces
// only a regular file. False (reported) on failure.
bool writeZip(const std::filesystem::path& dir, const std::filesystem::path& out, const std::string& prefix);

}  // namespace assetgen
