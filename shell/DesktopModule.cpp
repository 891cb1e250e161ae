#include "shell/DesktopModule.h"

#include <dlfcn.h>

#include <filesystem>

namespace sparkle {

const DesktopModule* loadDesktopModule(const std::string& programPath, std::string& error) {
    static const DesktopModule* loaded = nullptr;
    if (loaded) return loaded;
    // The running program's own file (argv[0] may be a bare name found on PATH).
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) exe = std::filesystem::weakly_canonical(std::filesystem::path(programPath), ec);
    if (ec || exe.empty()) exe = std::filesystem::path(programPath);
    const std::string path = (exe.parent_path() / "libsparkle_desktop.so").string();
    // Lazy: binding every symbol of SDL and the libraries behind it up front costs tens of ms.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = "cannot load the desktop module " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    using Entry = const DesktopModule* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, "sparkleDesktopModule"));
    if (!entry || !entry()) {
        error = "the desktop module " + path + " has no entry point";
        ::dlclose(handle);
        return nullptr;
    }
    // The module stays loaded for the life of the process.
    loaded = entry();
    return loaded;
}

}  // namespace sparkle
