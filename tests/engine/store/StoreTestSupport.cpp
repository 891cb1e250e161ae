/*
 * Gives the store tests a throwaway directory, access to a store's file that bypasses the store,
 * and a child process to run checks in. Each querySql call opens and closes its own connection, so
 * it sees what has been committed to the file. A child's result travels back as text through a
 * pipe, and the parent reads that pipe to its end before collecting the exit status.
 */
#include "tests/engine/store/StoreTestSupport.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine::testing {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/sparkle-store-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    // Traversable by others, so an unprivileged child can reach what the test puts inside.
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

TempDir::~TempDir() {
    // The error_code overloads keep filesystem errors from being thrown out of the destructor.
    std::error_code ec;
    // Restore write access anywhere a test took it away, then remove everything.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    // The walk visits only what lies inside, and removing entries needs write access to the
    // directory itself.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string querySql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, so it can supply the message
        // and must still be closed.
        std::string error = std::string("error: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        return error;
    }
    std::string result;
    char* error = nullptr;
    auto collect = [](void* out, int columns, char** values, char**) {
        auto* text = static_cast<std::string*>(out);
        // Two rows 'a' and 'b' give "a\nb"; a NULL in the first column adds no text.
        if (!text->empty()) text->push_back('\n');
        if (columns > 0 && values[0]) *text += values[0];
        return 0;
    };
    if (sqlite3_exec(db, sql.c_str(), collect, &result, &error) != SQLITE_OK) {
        result = std::string("error: ") + (error ? error : "?");
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return result;
}

std::string runInChild(const std::function<std::string()>& body, bool unprivileged) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        std::string result;
        // The group goes first, because a process that has given up root may no longer change it.
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            result = "skip: this machine does not let root drop to the nobody user";
        } else {
            result = body();
        }
        size_t off = 0;
        while (off < result.size()) {
            // A pipe may accept only part of the text, so the rest is sent from the new offset.
            ssize_t n = ::write(fds[1], result.data() + off, result.size() - off);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
        _exit(result.empty() ? 0 : 1);
    }
    // While the parent held this end open, its read loop would never see the end of the pipe.
    close(fds[1]);
    std::string result;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return "child died of signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0 && result.empty()) return "child exited with " + std::to_string(WEXITSTATUS(status));
    return result;
}

}  // namespace engine::testing
