/*
 * Keeps time-stamped notices in posting order. post() prunes and caps the list, while showing()
 * applies the same age limit without changing it, so notices expire on time even when no new one
 * comes.
 */
#include "engine/platform/desktop/DesktopNotices.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"

namespace engine {

// The clock holds a reference, so the engine must outlive this object.
DesktopNotices::DesktopNotices(Engine& engine) : clock_([&engine] { return engine.time(); }) {}

DesktopNotices::DesktopNotices(Clock clock) : clock_(std::move(clock)) {}

void DesktopNotices::post(std::string text) {
    log("desktop: %s", text.c_str());
    const double now = clock_ ? clock_() : 0;
    // Old notices go as new ones come, so the list stays short.
    std::erase_if(notices_, [now](const Notice& n) { return now - n.at >= kShowSeconds; });
    notices_.push_back({now, std::move(text)});
    // The oldest sit in front: with four notices the first is erased.
    if (notices_.size() > kMaxShown) notices_.erase(notices_.begin(), notices_.end() - kMaxShown);
}

std::vector<std::string> DesktopNotices::showing() const {
    const double now = clock_ ? clock_() : 0;
    std::vector<std::string> out;
    for (const Notice& n : notices_)
        if (now - n.at < kShowSeconds) out.push_back(n.text);
    return out;
}

}  // namespace engine
