#pragma once
// Helpers shared by the store tests: a temporary directory per test, raw file and SQL access
// to a store file, and running a piece of a test in a child process.

#include <functional>
#include <string>

namespace engine::testing {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// Runs `sql` on the database at `path` with its own connection; returns the first column of
// every row joined by "\n", or "error: <message>".
std::string querySql(const std::string& path, const std::string& sql);

// Runs `body` in a forked child and returns what it returned (empty means success), or a
// description of how the child died. With `unprivileged`, a child running as root first drops
// to the nobody user, so file permissions apply to it as they would to the game; where that
// is not allowed the result starts with "skip:".
std::string runInChild(const std::function<std::string()>& body, bool unprivileged = false);

}  // namespace engine::testing
