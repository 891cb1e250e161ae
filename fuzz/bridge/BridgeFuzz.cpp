// Fuzz entry for the host bridge's incoming path: any bytes as a text from the host. The
// registry holds entries under the names the game registers (one with a target that is
// gone), so parsing, conversion, the ad-size report and the dispatch at the next frame all run.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/HostTransport.h"
#include "engine/platform/recording/RecordingHost.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Node.h"
#include "game/bridge/HostBridge.h"
#include "game/scene_base/loadBanner.h"

namespace {

engine::Engine& fuzzEngine() {
    // Kept for the whole run and never destroyed, so no exit-time order matters.
    static engine::Engine* e = [] {
        engine::setLogToStderr(false);
        auto* made = new engine::Engine(engine::EngineConfig{}, engine::EngineServices{});
        loadBanner::reportAdSizesTo(*made);
        static engine::RefPtr<engine::Node> target(engine::Node::create(*made));
        auto handler = [](engine::Node*, const HostDictionary& data) {
            volatile size_t n = data.size();
            (void)n;
        };
        AddSelector(*made, "AdSelectors", "onCloseReturn", handler, target.get());
        AddSelector(*made, "bannerSel", "returnFromBanner", handler, nullptr);
        engine::Node* gone = engine::Node::create(*made);
        AddSelector(*made, "g", "gone", handler, gone);
        engine::AutoreleasePool::current().drain();  // `gone` dies here
        return made;
    }();
    return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Engine& e = fuzzEngine();
    receiveHostText(e, std::string(reinterpret_cast<const char*>(data), size));
    e.frame(1.0 / 30);
    // The default wire records what was sent; keep it from growing over a long run.
    static_cast<engine::RecordingHost&>(e.service<engine::HostChannel>().transport()).clear();
    return 0;
}
