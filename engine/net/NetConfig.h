#pragma once
// Settings shared by the HTTP client and the downloader, whatever backend carries them.

#include <cstddef>
#include <string>

namespace engine {

struct NetConfig {
    // Seconds allowed to establish a connection; setConnectTimeout() changes it later.
    double connectTimeout = 10.0;
    // Largest body accepted, in bytes (0: no limit); a larger one fails the request, also a
    // download.
    std::size_t bodyLimit = 16u * 1024u * 1024u;
    // A transfer slower than stallFloor bytes per second for stallSeconds seconds is dropped,
    // so a server that accepts and then goes silent cannot hold a request forever.
    long stallFloor = 64;
    long stallSeconds = 15;
    // Sent with every request.
    std::string userAgent = "SparkleAtelier/1.0";
};

}  // namespace engine
