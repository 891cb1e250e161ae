#pragma once
// A URL opener that opens nothing: it traces and logs each URL. What an engine gets when its
// configuration names no opener.

#include "engine/platform/UrlOpener.h"

namespace engine {

class LoggingUrlOpener final : public UrlOpener {
public:
    void open(std::string_view url) override;
};

}  // namespace engine
