#pragma once
// A URL opener that only remembers: for tests and the headless runner.

#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/UrlOpener.h"

namespace engine {

class RecordingUrlOpener final : public UrlOpener {
public:
    // Records the URL and traces it; nothing is opened.
    void open(std::string_view url) override {
        opened_.emplace_back(url);
        traceUrlOpened(url);
    }
    // Every URL given so far, oldest first.
    const std::vector<std::string>& opened() const { return opened_; }
    void clear() { opened_.clear(); }

private:
    std::vector<std::string> opened_;
};

}  // namespace engine
