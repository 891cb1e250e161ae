#pragma once
// HTTP GET with a tag; the completion runs on the main thread at a frame boundary.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/Trace.h"

namespace engine {

struct HttpResponse {
    std::string url;
    std::string tag;
    int status = 0;        // 0 when there was no response (refused, timed out, cut off, refused URL)
    std::string body;
    std::string error;     // why it failed, empty on success
    bool succeeded() const { return status != 0 && error.empty(); }
};

class HttpClient : public Traced {
public:
    using Completion = std::function<void(const HttpResponse&)>;
    virtual ~HttpClient() = default;

    // Starts a GET; `done` runs later on the main thread (never inside this call).
    virtual void get(std::string_view url, std::string_view tag, Completion done) = 0;
    // The same with a body limit of this request's own, in bytes (0: the client's limit); it
    // never raises the client's limit. A longer body fails the request like no response
    // (status 0, body empty). Clients that never receive a body may ignore the limit.
    virtual void getWithBodyLimit(std::string_view url, std::string_view tag, std::size_t /*bodyLimit*/,
                                  Completion done) {
        get(url, tag, std::move(done));
    }
    // Connect time-out for requests started after this call.
    virtual void setConnectTimeout(double seconds) = 0;
    // Abandons every pending request: their completions never run.
    virtual void shutdown() = 0;
    // Requests started whose completion has not been queued for the main thread yet.
    virtual size_t pendingRequests() const { return 0; }
};

}  // namespace engine
