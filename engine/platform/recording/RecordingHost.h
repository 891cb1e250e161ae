#pragma once
// A host transport that only remembers what was sent: for tests and the headless runner
// (--host none). Tests answer as the host would with reply().

#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/HostTransport.h"

namespace engine {

class RecordingHost final : public HostTransport {
public:
    // Records the text; always taken.
    bool send(std::string_view text) override {
        sent_.emplace_back(text);
        return true;
    }
    // Every text sent so far, oldest first.
    const std::vector<std::string>& sent() const { return sent_; }
    void clear() { sent_.clear(); }
    // Delivers a text as if the host had sent it.
    void reply(const std::string& text) { deliver(text); }

private:
    std::vector<std::string> sent_;
};

}  // namespace engine
