#pragma once
// Reading what the game said to the host: the recording transport of the test engine and the
// host_out events of the captured trace, with their times.

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Trace.h"
#include "engine/platform/HostTransport.h"
#include "engine/platform/recording/RecordingHost.h"
#include "engine/runtime/Engine.h"
#include "tests/game/GameFixture.h"
#include "tests/support/TraceLog.h"

namespace game_testing {

struct HostOut {
    double t = 0;
    std::string name;
    std::string params;  // compact JSON, empty when absent
    std::string text;
};

// Every host_out event captured so far, oldest first.
inline std::vector<HostOut> hostOuts(const engine::Trace& trace) {
    std::vector<HostOut> out;
    test_support::TraceLog log(trace.capturedOfKind("host_out"));
    for (const test_support::Event& e : log.events()) out.push_back({e.t, e.str("name"), e.jsonText("params"), e.str("text")});
    return out;
}

// Times (seconds) at which `name` was sent, at or after `from` (the trace writes times to
// the microsecond).
inline std::vector<double> sentAt(const engine::Trace& trace, const std::string& name, double from = -1) {
    std::vector<double> out;
    for (const HostOut& h : hostOuts(trace))
        if (h.name == name && h.t >= from - 1e-5) out.push_back(h.t);
    return out;
}

// A game fixture whose engine uses a recording host wired to the application, as the
// programs wire theirs.
class HostFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        wire();
    }
    void wire() {
        host().setReceiver([this](const std::string& text) { app_->receiveHostMessage(text); });
    }
    engine::RecordingHost& host() {
        return static_cast<engine::RecordingHost&>(engine().service<engine::HostChannel>().transport());
    }
    // Steps whole frames until the virtual clock reaches `seconds`.
    void runUntil(double seconds) {
        while (engine().time() < seconds - 1e-6) step();
    }
};

}  // namespace game_testing
