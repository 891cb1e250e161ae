#pragma once
// The HTTP client and the downloader carried by the host (a phone's Java side): the engine
// hands each request to a HostHttp that the host library implements, and the host reports the
// outcome from any thread through the request's Reply. Completions reach the main thread's task
// queue and run at a frame boundary, like every other backend's; docs/host.md is the contract.
//
// The engine keeps the rules it owns whatever the host does: only http and https URLs are
// passed on, a body longer than the limit fails the request (checked again on what the host
// hands back), a download lands only after a complete answer with status 200 and is renamed
// into place here, and shutdown() cancels everything and removes every temporary file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/Downloader.h"
#include "engine/net/HttpClient.h"
#include "engine/net/NetConfig.h"

namespace engine {

class TaskQueue;

// One request as the host receives it.
struct HostRequest {
    std::uint64_t id = 0;  // unique in the process; cancel() names it
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // sent with the request
    double connectTimeout = 0;                                  // seconds, 0: the host's own
    // A transfer slower than stallFloor bytes a second for stallSeconds seconds (also a
    // silent one) fails.
    long stallFloor = 0;
    long stallSeconds = 0;
    std::size_t bodyLimit = 0;  // largest body, in bytes; 0: none
    int maxRedirects = 5;       // redirects followed (http and https, either way); one more fails
    // Empty: the body comes back in the reply. Otherwise an existing empty file that the host
    // writes the body into (it must not create it, rename it or leave it elsewhere).
    std::string file;
};

// What the host reports for a request, once.
struct HostReply {
    int status = 0;              // the final answer's status; 0 when there was none
    std::string body;            // the body, for a request without a file
    std::uint64_t written = 0;   // bytes written into the file, for a download
    std::string error;           // why it failed (no answer, cut off, too many redirects...), or empty
    bool limitHit = false;       // the host stopped because the body passed bodyLimit
};

// The host's side, implemented by the host library. start() and cancel() are called on the
// main thread and must not block; the reply may come from any thread, at most once, and
// never from inside start().
class HostHttp {
public:
    using Reply = std::function<void(HostReply)>;
    virtual ~HostHttp() = default;
    virtual void start(const HostRequest& request, Reply reply) = 0;
    // The request is no longer wanted; its reply may still come and is then ignored.
    virtual void cancel(std::uint64_t id) = 0;
};

// A client and a downloader over `host`; both post to `mainThread`. `host` and `mainThread`
// must outlive them.
std::unique_ptr<HttpClient> makeHostHttpClient(TaskQueue& mainThread, std::shared_ptr<HostHttp> host,
                                               NetConfig config = {});
std::unique_ptr<Downloader> makeHostDownloader(TaskQueue& mainThread, std::shared_ptr<HostHttp> host,
                                               NetConfig config = {});

}  // namespace engine
