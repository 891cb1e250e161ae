#pragma once
// The desktop's pictures folder and copying a picture into it without replacing anything:
// what the desktop host does with the game's saved photo.

#include <ctime>
#include <optional>
#include <string>

namespace engine {

// The user's pictures folder: $XDG_PICTURES_DIR when it is an absolute path, else the
// XDG_PICTURES_DIR line of the user-dirs file ($XDG_CONFIG_HOME, or ~/.config, then
// /user-dirs.dirs), else ~/Pictures. Nothing (with the reason in `why`) without a home folder.
std::optional<std::string> picturesDirectory(std::string* why = nullptr);

// Copies the regular file `source` into `folder` (made when missing) as "<stem> <date> <time>.png"
// with the local date and time of `when` ("Sparkle Atelier 2024-05-01 14-03-22.png"). An
// existing file of that name is never replaced: " (2)", " (3)", ... are tried instead. Returns
// the new file's path, or nothing with the reason in `why` (and no file left behind).
std::optional<std::string> copyPictureInto(const std::string& source, const std::string& folder,
                                           const std::string& stem, std::time_t when, std::string* why = nullptr);

}  // namespace engine
