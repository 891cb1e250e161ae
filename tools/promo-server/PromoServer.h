#pragma once
// A small HTTP server on loopback that plays the promotion server for tests and desktop runs.
// It serves a folder (the rule files, the images they name, the privacy page) and can be told
// to misbehave on chosen paths.
//
// Files whose names end in .txt, .xml or .html are served with every occurrence of the host
// token (kHostToken) replaced by the server's own base URL, so rule files can name images on
// the same server although its port is only known at run time.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace promo {

inline constexpr std::string_view kHostToken = "{{PROMO_HOST}}";
// Paths under this prefix steer the server instead of serving files.
inline constexpr std::string_view kControlPrefix = "/_control/";

// How the server misbehaves on one path. Checked in this order: delay and hold (then the
// rest), drop, redirect, status, oversize, cut.
struct Fault {
    double delay = 0;             // seconds to wait before sending anything
    bool hold = false;            // then wait for releaseHeld() (or stop()), however long it takes
    bool drop = false;            // close the connection without any answer
    std::string redirect;         // answer 302 with this Location
    int status = 0;               // answer with this status and a short text body
    std::size_t oversize = 0;     // answer 200 with this many bytes of filler...
    bool announce = false;        // ...announcing their length (otherwise sent chunked, unannounced)
    bool cut = false;             // announce the file's full length, send half of it, close
};

// Reads one "key=value" setting into `fault`: delay=SECONDS, hold=1, drop=1, redirect=URL,
// status=CODE, oversize=BYTES, announce=1, cut=1. False (with `error`) when it is not one.
bool applyFaultSetting(Fault& fault, std::string_view key, std::string_view value, std::string& error);
// Reads "PATH?key=value&key=value" (the --fault option) into a path and its fault.
bool parseFaultOption(std::string_view option, std::string& path, Fault& fault, std::string& error);

struct ServerOptions {
    std::string root;                     // the folder served
    std::string images;                   // optional: served under /images/ before root/images
    std::string host = "127.0.0.1";
    int port = 0;                         // 0 picks a free port
    std::string publicUrl;                // what the host token becomes; default http://host:port
    std::map<std::string, Fault> faults;  // by request path
    std::function<void(const std::string&)> log;  // one line per request, if set
};

class PromoServer {
public:
    PromoServer();
    ~PromoServer();
    PromoServer(const PromoServer&) = delete;
    PromoServer& operator=(const PromoServer&) = delete;

    // Binds and starts serving on a thread of its own; false (with `error`) when it cannot.
    bool start(const ServerOptions& options, std::string* error = nullptr);
    // Stops serving; waiting requests (delays) are cut short. Safe to call twice.
    void stop();

    int port() const;
    // "http://host:port", without a trailing slash.
    std::string baseUrl() const;

    // Run-time control, thread-safe.
    void setFault(const std::string& path, const Fault& fault);
    void clearFault(const std::string& path);
    void clearFaults();
    // Lets the requests held by hold faults go on; later ones pass at once.
    void releaseHeld();
    // Requests seen for a path so far (control paths are not counted).
    int hits(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace promo
