#include "fuzz/zip/ZipFuzzEntry.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/platform/AssetArchive.h"

namespace sparklefuzz {

int fuzzZip(const uint8_t* data, size_t size) {
    // The archive is opened by path, as the game does: an anonymous file in memory.
    int fd = memfd_create("fuzz-zip", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    std::string error;
    auto archive = engine::AssetArchive::open("/proc/self/fd/" + std::to_string(fd), error);
    close(fd);
    if (!archive) {
        if (error.empty()) std::abort();  // a refusal must say why
        return 0;
    }
    for (const std::string& name : archive->names()) {
        std::string why;
        auto bytes = archive->read(name, &why);
        if (bytes ? bytes->size() != archive->size(name) : why.empty()) std::abort();
    }
    return 0;
}

}  // namespace sparklefuzz
