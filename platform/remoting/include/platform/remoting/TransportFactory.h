#pragma once

#include "platform/async/Task.h"
#include "platform/remoting/Transport.h"
#include "platform/remoting/TransportConnector.h"
#include "platform/remoting/TransportEndpoint.h"
#include "platform/remoting/TransportKind.h"

#include <memory>
#include <mutex>

namespace platform::remoting {

// Picks the transport for a selection. QUIC is not offered yet: asking for it fails at once, before any I/O, so a
// caller falls back to WEBSOCKET. Thread-safe.
class TransportFactory {
public:
    // The connector of WEBSOCKET; a QUIC or AUTO connector cannot be set (std::invalid_argument).
    void setConnector(TransportKind kind, std::shared_ptr<TransportConnector> connector);

    // Throws TransportError (unavailable) at once for QUIC, for AUTO (the caller tries its transports in turn) and
    // for WEBSOCKET without a connector; else the connector's task.
    [[nodiscard]] platform::async::Task<std::shared_ptr<Transport>>
    connect(TransportKind kind, const TransportEndpoint &endpoint) const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<TransportConnector> webSocket_;
};

} // namespace platform::remoting
