#pragma once
// The desktop's URL opener. Every URL is traced. Web pages (http, https) are handed to the
// desktop's browser through xdg-open only when opening is switched on (the open_web_urls
// setting); store links such as "market://..." and every other scheme are only traced,
// since a desktop has no app store to show them. With notices attached, each URL also gets
// a notice in the window (and a log line): "would open: URL", or "opening in the browser:
// URL" for one handed to the browser.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/UrlOpener.h"

namespace engine {

class DesktopNotices;

// Starts a program found on PATH with the argument vector `argv` (argv[0] is the program),
// without a shell and without waiting; the child is reaped in the background so it never
// stays a zombie. Returns the child's pid, or -1 (logged with the reason).
pid_t spawnDetached(const std::vector<std::string>& argv);

class DesktopUrlOpener final : public UrlOpener {
public:
    // Starts a program; tests pass their own to see what would run.
    using Spawn = std::function<void(const std::vector<std::string>& argv)>;

    explicit DesktopUrlOpener(bool openWebUrls, Spawn spawn = defaultSpawn());

    // Traces the URL, and opens it in the browser when it is a web URL and opening is on.
    void open(std::string_view url) override;
    // Where notices of the URLs go (nullptr: none).
    void setNotices(DesktopNotices* notices) { notices_ = notices; }

    // Whether `url` is http or https (any case) with something after "://" and no spaces or
    // control characters.
    static bool isWebUrl(std::string_view url);

private:
    static Spawn defaultSpawn();

    bool openWebUrls_;
    Spawn spawn_;
    DesktopNotices* notices_ = nullptr;
};

}  // namespace engine
