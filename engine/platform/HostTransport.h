#pragma once
// The wire to the host application: texts out (one JSON envelope each) and texts in. What
// the texts mean is the game's business; a transport only carries them. Three kinds exist:
// JNI (the Android host), a desktop simulation, and a recording one for tests and the
// headless runner.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Trace.h"

namespace engine {

class HostTransport : public Traced {
public:
    // Takes one text from the host (UTF-8).
    using Receiver = std::function<void(const std::string& text)>;

    virtual ~HostTransport() = default;
    // Whether a host is there to take texts (a JVM without the host class is not).
    virtual bool ready() const { return true; }
    // Hands one text to the host; false when there is no host to take it (nothing was sent).
    virtual bool send(std::string_view text) = 0;

    // Where texts from the host go; set by whoever wires the transport to the application.
    void setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }
    bool hasReceiver() const { return static_cast<bool>(receiver_); }
    const Receiver& receiver() const { return receiver_; }
    // Passes one text from the host to the receiver (traced as host_in); logged and dropped
    // when nobody receives. Main thread only.
    void deliver(const std::string& text);
    // Delivers the texts that came in on other threads since the last call, in the order they
    // came. The engine calls it on its main thread at the start of every frame; a transport
    // whose texts arrive on the main thread has nothing to hand over.
    virtual void pump() {}

private:
    Receiver receiver_;
};

// The transport in use, one per engine: engine.service<HostChannel>(). Until one is
// installed it is a recording transport, so host messages are recorded and go nowhere.
class HostChannel {
public:
    HostChannel();
    ~HostChannel();
    // Installs the transport; the receiver of the previous one is carried over when the new
    // one has none. Returns the installed transport.
    HostTransport& install(std::unique_ptr<HostTransport> transport);
    HostTransport& transport() { return *transport_; }
    // The transport's texts from other threads, handed over (see HostTransport::pump).
    void pump() { transport_->pump(); }
    // The trace every transport of this channel writes to (the engine's).
    void setTrace(Trace* trace);

private:
    std::unique_ptr<HostTransport> transport_;
    Trace* trace_ = nullptr;
};

}  // namespace engine
