#pragma once
// Files the program writes. It writes over a regular file or makes a new one, never anything
// else: a folder, a device node, a FIFO, a socket or a symbolic link at the target is refused
// with a reason, and left as it was.

#include <string>
#include <string_view>

namespace engine {

// True when `path` names nothing or a regular file; otherwise false, and `why` (when given)
// says what is there ("/dev/null is a device, not a regular file").
bool replaceableFile(const std::string& path, std::string* why = nullptr);

// A file written from its start, line by line: buffered, and the first failed write kept, so
// that a file which could not be written whole is reported rather than taken for done.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates `path` or empties the regular file there. False (see error()) when the target
    // is something else or cannot be opened.
    bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // Appends bytes; after a failure, further writes are dropped.
    void write(std::string_view bytes);
    // Writes out what is buffered; false once any write has failed.
    bool flush();
    // Flushes and closes; false when anything written since open() is not in the file.
    bool close();
    // Why opening or writing failed; empty while all is well.
    const std::string& error() const { return error_; }

private:
    void fail(const std::string& what, int errorNumber);
    int fd_ = -1;
    std::string path_;
    std::string buffer_;
    std::string error_;
};

}  // namespace engine
