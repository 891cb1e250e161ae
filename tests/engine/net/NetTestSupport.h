#pragma once
// Shared pieces of the network tests: a promotion server on an ephemeral loopback port, the
// main-thread queue pumped like frames, and a listener that never completes a connection.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/net/NetConfig.h"
#include "engine/core/TaskQueue.h"
#include "tools/promo-server/PromoServer.h"

namespace nettest {

inline constexpr const char* kStartRules = "/rezuduvevovezore_extra/universal/start_universal_portrait.txt";
inline constexpr const char* kExitRules = "/rezuduvevovezore_extra/universal/back_exit.xml";

// Small limits so every fault shows within a second or two.
inline engine::NetConfig testConfig() {
    engine::NetConfig config;
    config.connectTimeout = 2.0;
    config.bodyLimit = 256 * 1024;
    config.stallFloor = 1;
    config.stallSeconds = 1;
    return config;
}

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string fixturePath(const std::string& relative) {
    return std::string(PROMO_SERVER_FIXTURE_DIR) + relative;
}

class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogToStderr(false);
        trace_.startCapture();
        promo::ServerOptions options;
        options.root = PROMO_SERVER_FIXTURE_DIR;
        std::string error;
        ASSERT_TRUE(server_.start(options, &error)) << error;
    }

    void TearDown() override {
        server_.stop();
        engine::setLogToStderr(true);
    }

    std::string url(const std::string& path) const { return server_.baseUrl() + path; }

    // Runs frames (the queue's pending tasks) until `done` holds or `seconds` pass.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 5.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            queue_.runPending();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Waits, without running anything, until some task has been posted.
    bool waitForPosted(double seconds = 5.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (queue_.pending() == 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Waits until the server has seen `count` requests for `path`.
    bool waitForHits(const std::string& path, int count, double seconds = 5.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (server_.hits(path) < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::vector<std::string> traced(const char* kind) const { return trace_.capturedOfKind(kind); }
    // What the services under test write their events to.
    engine::Trace trace_;

    promo::PromoServer server_;
    engine::TaskQueue queue_;
};

// A loopback listener whose accept queue is full and never drained: the kernel drops further
// connection attempts, so a client's connect hangs until its own time-out.
class FullBacklogListener {
public:
    FullBacklogListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 0);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {
            int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(filler);
        }
    }
    ~FullBacklogListener() {
        for (int fd : fillers_) ::close(fd);
        ::close(listener_);
    }
    int port() const { return port_; }

    // True when a new connection attempt stays pending (the kernel drops it rather than
    // refusing it), which is what the time-out test needs.
    bool connectsHang() const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port_));
        int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd waiting{probe, POLLOUT, 0};
        const bool pending = ::poll(&waiting, 1, 100) == 0;
        ::close(probe);
        return pending;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace nettest
