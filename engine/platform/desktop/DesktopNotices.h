#pragma once
// Short notices the desktop window shows over the game for a few seconds: what a phone would
// have done that the desktop only stands in for (a store page it would open, a photo saved
// into the pictures folder). Each notice is also written to the log.

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Engine;

class DesktopNotices {
public:
    // How long a notice stays, in seconds of the engine's clock.
    static constexpr double kShowSeconds = 4.0;
    // At most this many are shown at once (the newest).
    static constexpr size_t kMaxShown = 3;

    using Clock = std::function<double()>;
    // Notices timed by the engine's clock.
    explicit DesktopNotices(Engine& engine);
    explicit DesktopNotices(Clock clock);

    // Shows `text` from now on and logs it as "desktop: <text>".
    void post(std::string text);
    // The notices to show now, oldest first.
    std::vector<std::string> showing() const;

private:
    struct Notice {
        double at;
        std::string text;
    };
    Clock clock_;
    std::vector<Notice> notices_;
};

}  // namespace engine
