#include "game/bridge/HostBridge.h"

#include "engine/core/Trace.h"

// Stand-in until the bridge's envelope and wire are in place: the message is only traced.
void sendHostMessage(const std::string& name, const HostParams& params) {
    if (name.empty()) return;
    engine::TraceEvent ev("host_out");
    ev.str("name", name);
    if (!params.empty()) {
        std::string obj = "{";
        for (const auto& [k, v] : params) {
            if (obj.size() > 1) obj += ",";
            engine::appendJsonString(obj, k);
            obj += ":";
            engine::appendJsonString(obj, v);
        }
        ev.raw("params", obj + "}");
    }
    engine::Trace::get().emit(ev);
}
