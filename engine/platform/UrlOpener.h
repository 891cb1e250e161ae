#pragma once
// Opening a URL through the platform (store pages, the privacy page).

#include <string_view>

namespace engine {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Emits a url trace event and hands the URL to the platform. No failure is reported.
    virtual void open(std::string_view url) = 0;
};

}  // namespace engine
