// promo-server: serves a promotion folder on loopback until interrupted.
//
//   promo-server [--root DIR] [--images DIR] [--port N] [--host ADDR] [--public-url URL]
//                [--fault 'PATH?key=value&...']... [--quiet]
//
// Prints the URL it serves on the first line of its output, then one line per request.
// Faults use the settings of the control path: GET /_control/fault?path=PATH&status=404,
// /_control/clear[?path=PATH], /_control/release (held requests go on), /_control/hits?path=PATH.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/promo-server/PromoServer.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: promo-server [--root DIR] [--images DIR] [--port N] [--host ADDR]\n"
                 "                    [--public-url URL] [--fault 'PATH?key=value&...']... [--quiet]\n"
                 "fault settings: delay=SECONDS hold=1 drop=1 redirect=URL status=CODE oversize=BYTES announce=1 cut=1\n");
}

}  // namespace

int main(int argc, char** argv) {
    promo::ServerOptions options;
    options.root = PROMO_SERVER_FIXTURE_DIR;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "promo-server: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--root") {
            options.root = value();
        } else if (arg == "--images") {
            options.images = value();
        } else if (arg == "--host") {
            options.host = value();
        } else if (arg == "--public-url") {
            options.publicUrl = value();
        } else if (arg == "--port") {
            char* end = nullptr;
            const char* text = value();
            long port = std::strtol(text, &end, 10);
            if (*text == '\0' || *end != '\0' || port < 0 || port > 65535) {
                std::fprintf(stderr, "promo-server: bad port '%s'\n", text);
                return 2;
            }
            options.port = static_cast<int>(port);
        } else if (arg == "--fault") {
            std::string path;
            promo::Fault fault;
            std::string error;
            if (!promo::parseFaultOption(value(), path, fault, error)) {
                std::fprintf(stderr, "promo-server: %s\n", error.c_str());
                return 2;
            }
            options.faults[path] = fault;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "promo-server: unknown option '%s'\n", arg.c_str());
            usage();
            return 2;
        }
    }
    if (!quiet) {
        options.log = [](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        };
    }

    // Block the stop signals before any thread starts, then wait for one of them here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    promo::PromoServer server;
    std::string error;
    if (!server.start(options, &error)) {
        std::fprintf(stderr, "promo-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", server.baseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
