#pragma once

#include "platform/async/Task.h"
#include "platform/remoting/Transport.h"
#include "platform/remoting/TransportConnector.h"
#include "platform/remoting/TransportEndpoint.h"
#include "platform/remoting/TransportKind.h"

#include <memory>
#include <mutex>

namespace platform::remoting {

// Picks the transport for a selection, by the connectors set for WEBSOCKET and QUIC. A transport without a connector
// fails at once, before any I/O, so a caller falls back to the other. Thread-safe.
class TransportFactory {
public:
    // The connector of WEBSOCKET or QUIC (null takes it away); an AUTO connector cannot be set
    // (std::invalid_argument).
    void setConnector(TransportKind kind, std::shared_ptr<TransportConnector> connector);

    // Throws TransportError (unavailable) at once for AUTO (the caller tries its transports in turn), for a kind
    // without a connector and for QUIC with a proxy in the endpoint (QUIC cannot pass an HTTP proxy); else the
    // connector's task.
    [[nodiscard]] platform::async::Task<std::shared_ptr<Transport>>
    connect(TransportKind kind, const TransportEndpoint &endpoint) const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<TransportConnector> webSocket_;
    std::shared_ptr<TransportConnector> quic_;
};

} // namespace platform::remoting
