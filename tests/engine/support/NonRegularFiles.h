#pragma once
// Things that are not regular files, made inside a test's temporary folder, for checking that
// the program writes over none of them.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace testfiles {

struct NonRegularFile {
    std::string kind;  // as nodeKind() names it
    std::string path;
};

// What sits at `path`, links not followed: "file", "folder", "fifo", "device", "link",
// "socket", or "none".
inline std::string nodeKind(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "none";
    if (S_ISREG(st.st_mode)) return "file";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "device";
    if (S_ISLNK(st.st_mode)) return "link";
    return "socket";
}

// Makes a FIFO, a character device with the null device's numbers (only where the process
// may make device nodes, as root can), a folder and a symbolic link to a regular file.
inline std::vector<NonRegularFile> makeNonRegularFiles(const std::string& dir) {
    std::vector<NonRegularFile> made;
    if (::mkfifo((dir + "/fifo").c_str(), 0644) == 0) made.push_back({"fifo", dir + "/fifo"});
    if (::mknod((dir + "/device").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0) made.push_back({"device", dir + "/device"});
    if (::mkdir((dir + "/folder").c_str(), 0755) == 0) made.push_back({"folder", dir + "/folder"});
    std::ofstream(dir + "/linked-file") << "kept";
    if (::symlink((dir + "/linked-file").c_str(), (dir + "/link").c_str()) == 0) made.push_back({"link", dir + "/link"});
    return made;
}

}  // namespace testfiles
