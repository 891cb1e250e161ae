// Fuzz entry: timeline-file text through the JSON reader and the timeline parser, then the
// track values at a few frames.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scene/Timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto timeline = engine::parseTimeline(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!timeline) {
        if (error.empty()) __builtin_trap();  // a rejection always says why
        return 0;
    }
    for (const auto& a : timeline->animations)
        if (a.start < 0 || a.start > a.end || a.end > timeline->duration) __builtin_trap();
    for (const auto& track : timeline->tracks) {
        if (track.keys.empty()) __builtin_trap();
        for (double f : {-1.0, 0.0, 0.5, 7.0, static_cast<double>(timeline->duration)}) (void)track.valueAt(f);
    }
    return 0;
}
