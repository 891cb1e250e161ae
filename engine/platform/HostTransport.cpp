/*
 * Passes texts from the host on to a receiver and owns the one transport in use. The channel
 * starts with a recorder, so transport_ is never null, and it carries the receiver and trace
 * across a swap.
 */
#include "engine/platform/HostTransport.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/platform/recording/RecordingHost.h"

namespace engine {

void HostTransport::deliver(const std::string& text) {
    // Traced before the receiver check, so a dropped text still shows in the trace.
    emitTrace(TraceEvent("host_in").str("text", text));
    if (!receiver_) {
        log("host message dropped: nothing receives host messages");
        return;
    }
    receiver_(text);
}

HostChannel::HostChannel() : transport_(std::make_unique<RecordingHost>()) {}

HostChannel::~HostChannel() = default;

void HostChannel::setTrace(Trace* trace) {
    trace_ = trace;
    transport_->setTrace(trace);
}

HostTransport& HostChannel::install(std::unique_ptr<HostTransport> transport) {
    if (!transport) transport = std::make_unique<RecordingHost>();
    if (!transport->hasReceiver() && transport_ && transport_->hasReceiver()) {
        // Keep whoever listened to the old wire listening to the new one.
        transport->setReceiver(transport_->receiver());
    }
    // The previous transport is destroyed here, so references to it from an earlier install() or
    // transport() dangle.
    transport_ = std::move(transport);
    transport_->setTrace(trace_);
    return *transport_;
}

}  // namespace engine
