/*
 * Serves a folder over HTTP and misbehaves on request, so that a client can be tried against slow,
 * broken or oversized answers. start() binds the socket and runs the library's accept loop in its
 * own thread; GET requests then reach Impl::serve() on pool threads, which counts the hit, copies
 * the fault set for that path and plays it or sends the file. Faults come from the options, from
 * setFault() or from control requests to the server itself. One mutex guards the faults, the hits
 * and the two flags that waiting requests watch, and stop() wakes those requests before it joins
 * the thread.
 */
#include "tools/promo-server/PromoServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <httplib.h>

namespace promo {
namespace {

namespace fs = std::filesystem;

// The most that one write of an oversize answer sends, so its memory use does not grow with its
// size.
constexpr std::size_t kFillerChunk = 64 * 1024;

// The library listens with a backlog of 5, so a burst of connections (a batch of downloads
// beside the rule requests) would see dropped SYNs and a one-second retry; widen it.
class WideBacklogServer : public httplib::Server {
public:
    // Calling listen() again on a listening socket changes its backlog. The socket member is only
    // reachable from a subclass, and it must be bound before this call.
    void widenBacklog() { ::listen(svr_sock_, 128); }
};

bool endsWith(std::string_view text, std::string_view tail) {
    // The size test comes first because the subtraction would wrap round for a text shorter than
    // the tail.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Endings are compared with case, so a .PNG file is sent as application/octet-stream.
std::string mimeTypeOf(const std::string& file) {
    if (endsWith(file, ".png")) return "image/png";
    if (endsWith(file, ".txt")) return "text/plain; charset=utf-8";
    if (endsWith(file, ".xml")) return "application/xml";
    if (endsWith(file, ".html")) return "text/html; charset=utf-8";
    return "application/octet-stream";
}

// Limits the host replacement to text files; in a picture, bytes that happen to match the token
// must stay as they are.
bool carriesHostToken(const std::string& file) {
    return endsWith(file, ".txt") || endsWith(file, ".xml") || endsWith(file, ".html");
}

// The search goes on behind the inserted value, so a value that contains the token does not loop
// for ever. The token must not be empty.
void replaceAll(std::string& text, std::string_view token, const std::string& value) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
}

// A request path as a relative path, or nothing when it could leave the served folder.
std::optional<fs::path> safeRelative(const std::string& path) {
    // A NUL would end the name early once it reaches the system as a C string.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos ||
        path.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    fs::path relative;
    std::size_t start = 1;
    // Takes the path apart at the slashes: "/a//b/./c" becomes a/b/c, "/" becomes an empty path,
    // and a ".." segment anywhere refuses the whole path, even if it would stay inside.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        if (segment == "..") return std::nullopt;
        if (!segment.empty() && segment != ".") relative /= segment;
        start = end + 1;
    }
    return relative;
}

// Reads the whole file into memory. Only a file that cannot be opened gives nothing; an empty one
// gives an empty string.
std::optional<std::string> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Shuts down the socket that carries a request (found by its two ports), so the client
// sees the connection close without any answer.
bool shutDownConnectionOf(const httplib::Request& req) {
    // Linux lists the process's open descriptors in this folder, one entry each. The request
    // object carries the ports but not the socket, so the socket is looked up among them.
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return false;
    bool found = false;
    while (dirent* entry = ::readdir(fds)) {
        int fd = std::atoi(entry->d_name);
        // Skips the standard streams, and also the "." and ".." entries, which atoi() turns into
        // 0.
        if (fd <= 2) continue;
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        // Fails for descriptors that are not sockets, which are passed over.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
        // Fails for the listening socket, which has no peer, so that one is not shut down although
        // it has the same local port.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
        auto portOf = [](const sockaddr_storage& address) -> int {
            if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
            if (address.ss_family == AF_INET6) {
                return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
            }
            // Other address families get -1, which matches no real port.
            return -1;
        };
        // All connections to this server share the local port, so the remote port has to tell them
        // apart. The socket is shut down but not closed: the library still owns the descriptor and
        // closes it later, and closing it twice could hit a descriptor reused by another thread.
        if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
            ::shutdown(fd, SHUT_RDWR);
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

// Accepts a number only if it uses up the whole text, so "5x", " 5" and "+5" are refused, as is a
// value out of range for the type.
template <class Number>
bool parseNumber(std::string_view text, Number& out) {
    if (text.empty()) return false;
    auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// An empty value means on, so a flag can be given by its name alone, as in "?hold". A refused text
// leaves `out` unchanged.
bool parseFlag(std::string_view text, bool& out) {
    if (text.empty() || text == "1" || text == "true" || text == "on") {
        out = true;
        return true;
    }
    if (text == "0" || text == "false" || text == "off") {
        out = false;
        return true;
    }
    return false;
}

// Decodes one key or value of a query: "a%20b+c" becomes "a b c". A broken sequence such as "%zz"
// or a lone "%2" at the end is kept as written.
std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int value = 0;
            auto result = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            // The end pointer must have passed both characters, or "%4g" would be taken as a
            // single hex digit.
            if (result.ec == std::errc() && result.ptr == text.data() + i + 3) {
                out.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
    return out;
}

}  // namespace

// Shared by start options and control requests. It changes one field at a time and may store a
// number before its range check fails, so callers must discard the Fault when this returns false.
bool applyFaultSetting(Fault& fault, std::string_view key, std::string_view value, std::string& error) {
    bool ok = true;
    if (key == "delay") {
        ok = parseNumber(value, fault.delay) && fault.delay >= 0;
    } else if (key == "hold") {
        ok = parseFlag(value, fault.hold);
    } else if (key == "drop") {
        ok = parseFlag(value, fault.drop);
    } else if (key == "redirect") {
        fault.redirect = std::string(value);
    } else if (key == "status") {
        // 0 is outside the range because serve() reads it as "no status fault".
        ok = parseNumber(value, fault.status) && fault.status >= 100 && fault.status <= 599;
    } else if (key == "oversize") {
        ok = parseNumber(value, fault.oversize);
    } else if (key == "announce") {
        ok = parseFlag(value, fault.announce);
    } else if (key == "cut") {
        ok = parseFlag(value, fault.cut);
    } else {
        error = "unknown fault setting '" + std::string(key) + "'";
        return false;
    }
    if (!ok) error = "bad value '" + std::string(value) + "' for " + std::string(key);
    return ok;
}

// Reads a path with settings behind it: "/a.png?delay=2&hold" gives the path /a.png, a delay of 2
// seconds and hold switched on. The path is taken as written; only keys and values are decoded.
bool parseFaultOption(std::string_view option, std::string& path, Fault& fault, std::string& error) {
    const std::size_t query = option.find('?');
    path = std::string(option.substr(0, query));
    if (path.empty() || path[0] != '/') {
        error = "a fault needs a path starting with '/'";
        return false;
    }
    // Clears what the caller's Fault held before, so settings do not carry over from another
    // option.
    fault = Fault{};
    if (query == std::string_view::npos) return true;
    std::string_view rest = option.substr(query + 1);
    while (!rest.empty()) {
        std::size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        // Without the test, npos + 1 would wrap to 0 and the loop would read the last pair again
        // and again.
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty()) continue;
        std::size_t eq = pair.find('=');
        // Decoding comes after the split, so an encoded "&" or "=" can be part of a value, for
        // instance in a redirect target.
        std::string key = percentDecode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        if (!applyFaultSetting(fault, key, value, error)) return false;
    }
    return true;
}

// State shared by the owner's thread and the pool threads. The options, URL, host value and port
// are written by start() before the server thread exists and are read without the lock afterwards.
struct PromoServer::Impl {
    ServerOptions options;
    std::string baseUrl;
    // Takes the place of the host token in served text files; start() strips trailing slashes from
    // it.
    std::string hostValue;
    int port = 0;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;

    // Guards stopping, released, faults and hits.
    mutable std::mutex mutex;
    // Notified by both stop() and release(); each waiter checks its own condition, so release()
    // wakes a delayed request but does not shorten its delay.
    std::condition_variable stopped;
    bool stopping = false;
    bool released = false;  // hold faults stop holding once released
    std::map<std::string, Fault> faults;
    std::map<std::string, int> hits;

    void log(const std::string& line) const {
        if (options.log) options.log(line);
    }

    // Waits `seconds`, or less when the server stops; false when it stopped.
    bool pause(double seconds) {
        std::unique_lock lock(mutex);
        // wait_for() returns the value of the condition: true when stopping ended the wait, false
        // when the time ran out.
        return !stopped.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping; });
    }

    // The flag stays set until the next start(), so later hold faults pass straight through as
    // well.
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        stopped.notify_all();
    }

    // Waits for release(); false when the server stopped first.
    bool hold() {
        std::unique_lock lock(mutex);
        stopped.wait(lock, [&] { return stopping || released; });
        // When the server is both released and stopping, stopping wins.
        return !stopping;
    }

    // Looks for the file in the images folder first, for paths under /images/, then in the root.
    // With an images folder set, "/images/a.png" is tried as a.png there, then as images/a.png
    // under the root. Nothing is returned when no candidate can be read.
    std::optional<std::pair<std::string, std::string>> findFile(const std::string& path) const {
        auto relative = safeRelative(path);
        if (!relative) return std::nullopt;
        std::vector<fs::path> candidates;
        const std::string imagesPrefix = "/images/";
        if (!options.images.empty() && path.compare(0, imagesPrefix.size(), imagesPrefix) == 0) {
            candidates.push_back(fs::path(options.images) / relative->lexically_relative("images"));
        }
        candidates.push_back(fs::path(options.root) / *relative);
        for (fs::path file : candidates) {
            std::error_code ec;
            // A folder is answered with its index.html. The error_code overloads keep a missing
            // file from throwing.
            if (fs::is_directory(file, ec)) file /= "index.html";
            if (!fs::is_regular_file(file, ec)) continue;
            auto bytes = readFile(file);
            if (!bytes) continue;
            // The name is taken after the index step, so a request for "/" gets the type and host
            // replacement of index.html.
            const std::string name = file.filename().string();
            if (carriesHostToken(name)) replaceAll(*bytes, kHostToken, hostValue);
            return std::make_pair(std::move(*bytes), mimeTypeOf(name));
        }
        return std::nullopt;
    }

    void control(const httplib::Request& req, httplib::Response& res) {
        const std::string action = req.path.substr(kControlPrefix.size());
        if (action == "fault") {
            const std::string path = req.get_param_value("path");
            if (path.empty() || path[0] != '/') {
                res.status = 400;
                res.set_content("a fault needs path=/...\n", "text/plain");
                return;
            }
            // Starts empty, so a new fault replaces the path's old one completely instead of
            // adding to it. It is stored only when all its settings were accepted.
            Fault fault;
            for (const auto& [key, value] : req.params) {
                if (key == "path") continue;
                std::string error;
                if (!applyFaultSetting(fault, key, value, error)) {
                    res.status = 400;
                    res.set_content(error + "\n", "text/plain");
                    return;
                }
            }
            std::lock_guard lock(mutex);
            faults[path] = fault;
        } else if (action == "clear") {
            std::lock_guard lock(mutex);
            // With a path only that fault goes, without one they all do.
            if (req.has_param("path")) {
                faults.erase(req.get_param_value("path"));
            } else {
                faults.clear();
            }
        } else if (action == "release") {
            // release() takes the mutex itself, and a std::mutex cannot be locked twice by one
            // thread, so this branch must not hold it.
            release();
        } else if (action == "hits") {
            std::lock_guard lock(mutex);
            // Uses find() so that asking about a path does not add an entry for it.
            auto found = hits.find(req.get_param_value("path"));
            res.set_content(std::to_string(found == hits.end() ? 0 : found->second) + "\n", "text/plain");
            return;
        } else {
            res.status = 404;
            res.set_content("control actions: fault, clear, release, hits\n", "text/plain");
            return;
        }
        res.set_content("ok\n", "text/plain");
    }

    void serve(const httplib::Request& req, httplib::Response& res) {
        // Control requests are handled before the count and the fault lookup, so they are not
        // counted and cannot be faulted.
        if (req.path.compare(0, kControlPrefix.size(), kControlPrefix) == 0) {
            control(req, res);
            return;
        }
        Fault fault;
        {
            // The fault is copied so that it can be played without the lock. pause() and hold()
            // lock the same mutex, and a change made meanwhile affects later requests only.
            std::lock_guard lock(mutex);
            ++hits[req.path];
            auto found = faults.find(req.path);
            if (found != faults.end()) fault = found->second;
        }
        // Delay and hold come first and combine with the faults below: a delay of 2 with status
        // 500 waits, then fails. Of drop, redirect, status and oversize, the first one set in that
        // order wins. A false result from either wait means the server is stopping.
        if ((fault.delay > 0 && !pause(fault.delay)) || (fault.hold && !hold())) {
            res.status = 503;
            return;
        }
        if (fault.drop) {
            if (shutDownConnectionOf(req)) {
                log("GET " + req.path + " -> dropped");
                return;
            }
            log("GET " + req.path + " -> could not find the connection to drop");
            res.status = 500;
            return;
        }
        if (!fault.redirect.empty()) {
            res.set_redirect(fault.redirect, 302);
            log("GET " + req.path + " -> 302 " + fault.redirect);
            return;
        }
        if (fault.status != 0) {
            res.status = fault.status;
            res.set_content("status " + std::to_string(fault.status) + "\n", "text/plain");
            log("GET " + req.path + " -> " + std::to_string(fault.status));
            return;
        }
        if (fault.oversize > 0) {
            const std::size_t total = fault.oversize;
            // Called repeatedly with the number of bytes sent so far. A total of 100000 goes out
            // as 65536 and then 34464 bytes.
            auto filler = [total](std::size_t offset, httplib::DataSink& sink) {
                static const std::string chunk(kFillerChunk, 'x');
                if (offset >= total) {
                    // Ends the chunked answer, which has no length to tell the client where it
                    // stops.
                    sink.done();
                    return true;
                }
                return sink.write(chunk.data(), std::min(kFillerChunk, total - offset));
            };
            // With announce the client learns the size from the headers before the body; without
            // it the answer is chunked and the size shows only as data arrives.
            if (fault.announce) {
                res.set_content_provider(total, "application/octet-stream",
                                         [filler](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             return filler(offset, sink);
                                         });
            } else {
                res.set_chunked_content_provider("application/octet-stream", filler);
            }
            log("GET " + req.path + " -> 200 with " + std::to_string(total) + " filler bytes");
            return;
        }
        auto file = findFile(req.path);
        if (!file) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            log("GET " + req.path + " -> 404");
            return;
        }
        if (fault.cut) {
            // The body is sent after serve() has returned, so the callback has to share ownership
            // of it.
            auto body = std::make_shared<std::string>(std::move(file->first));
            // Announces the full size, then sends half: 10 bytes are promised and 5 arrive. An
            // empty file announces 1, so that it is cut short too.
            const std::size_t announced = std::max<std::size_t>(body->size(), 1);
            res.set_content_provider(announced, file->second,
                                     [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         sink.write(body->data(), body->size() / 2);
                                         return false;  // ends the answer early and closes
                                     });
            log("GET " + req.path + " -> 200 cut short");
            return;
        }
        log("GET " + req.path + " -> 200");
        res.set_content(std::move(file->first), file->second);
    }
};

PromoServer::PromoServer() : impl_(std::make_unique<Impl>()) {}

// Destroying a thread that is still joinable would end the process, so the server is stopped
// first.
PromoServer::~PromoServer() { stop(); }

// Checks the options before it changes any state. A failed bind leaves no server stored, so
// start() can be called again; `error` may be null.
bool PromoServer::start(const ServerOptions& options, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (impl_->server) return fail("already running");
    std::error_code ec;
    if (!fs::is_directory(options.root, ec)) return fail("root folder '" + options.root + "' does not exist");
    if (!options.images.empty() && !fs::is_directory(options.images, ec)) {
        return fail("images folder '" + options.images + "' does not exist");
    }
    // The server writes to sockets that clients may already have closed (dropped and cut
    // answers, abandoned requests); that must fail the write, not end the process.
    struct sigaction current {};
    // Replaces only the default action, so a SIGPIPE handler installed by the host program stays.
    // The setting holds for the whole process and stop() does not undo it.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);

    // Resets what an earlier run left, since an object can be started again after stop(). This
    // also replaces faults set through setFault() before the start.
    impl_->options = options;
    impl_->faults = options.faults;
    impl_->hits.clear();
    impl_->stopping = false;
    impl_->released = false;

    auto server = std::make_unique<WideBacklogServer>();
    // Enough threads that requests held by a delay fault do not block the others.
    server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // One request per connection: an idle kept-alive connection would hold stop() for the
    // whole keep-alive time-out.
    server->set_keep_alive_max_count(1);
    // The plain pointer stays valid because stop() joins the server thread before Impl is
    // destroyed.
    Impl* impl = impl_.get();
    server->Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); });

    int port = options.port;
    // Port 0 asks for any free port; the one chosen is then found through port() and baseUrl().
    if (port == 0) {
        port = server->bind_to_any_port(options.host);
        if (port < 0) return fail("cannot bind to " + options.host);
    } else if (!server->bind_to_port(options.host, port)) {
        return fail("cannot bind to " + options.host + ":" + std::to_string(port));
    }
    // Must follow the bind, which creates the socket.
    server->widenBacklog();
    impl_->port = port;
    // A colon in the host marks an IPv6 address, which a URL needs in brackets to keep its colons
    // apart from the port.
    const bool v6 = options.host.find(':') != std::string::npos;
    impl_->baseUrl = "http://" + (v6 ? "[" + options.host + "]" : options.host) + ":" + std::to_string(port);
    impl_->hostValue = options.publicUrl.empty() ? impl_->baseUrl : options.publicUrl;
    while (!impl_->hostValue.empty() && impl_->hostValue.back() == '/') impl_->hostValue.pop_back();

    // Taken before the move, so the thread works on the server directly and does not read the
    // unique_ptr.
    httplib::Server* raw = server.get();
    impl_->server = std::move(server);
    impl_->thread = std::thread([raw] { raw->listen_after_bind(); });
    // stop() only reaches a server whose accept loop runs, so wait for it (the socket already
    // listens, so clients can connect meanwhile).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!raw->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // After five seconds without a running loop, stop() cleans up the thread and the server so
    // that a later start() is possible.
    if (!raw->is_running()) {
        stop();
        return fail("the server thread did not start");
    }
    return true;
}

// The order matters: waiting requests are woken first, as the server thread cannot finish while
// pool threads are held. Then the accept loop is ended and joined, and the server is destroyed
// last because the thread uses it. A second call finds no server and returns.
void PromoServer::stop() {
    if (!impl_->server) return;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stopped.notify_all();
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->server.reset();
}

// Keeps the last port after stop(), as baseUrl() keeps its URL.
int PromoServer::port() const { return impl_->port; }

std::string PromoServer::baseUrl() const { return impl_->baseUrl; }

// Replaces any fault the path had. Requests already being answered go on with their own copy.
void PromoServer::setFault(const std::string& path, const Fault& fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[path] = fault;
}

void PromoServer::clearFault(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.erase(path);
}

void PromoServer::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

void PromoServer::releaseHeld() { impl_->release(); }

// Counts requests as they arrive, before any fault is played, so held and dropped ones are
// included. The count starts again at 0 with each start().
int PromoServer::hits(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    auto found = impl_->hits.find(path);
    return found == impl_->hits.end() ? 0 : found->second;
}

}  // namespace promo
