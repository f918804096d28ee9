#pragma once

#include "platform/remoting/TransportConnector.h"
#include "platform/remoting/TransportFactory.h"

#include <memory>

namespace platform::remoting {

// The WEBSOCKET transport: one binary websocket message per protocol message, over TLS to the endpoint's host and
// port, on its path, through the C runtime's websocket client. The server is verified against the endpoint's CA file
// alone when it names one, else against the system's anchors, and its name is always checked. Connections share one
// event-loop thread, on which each transport delivers. Thread-safe.
class WebSocketConnector final : public TransportConnector {
public:
    // Makes the connector and registers it as |factory|'s WEBSOCKET connector.
    static std::shared_ptr<WebSocketConnector> registerWith(TransportFactory &factory);

    // A started websocket whose TLS and opening handshake succeeded, each step within the endpoint's connect
    // time-out; throws TransportError (connectFailed) with the runtime's reason.
    platform::async::Task<std::shared_ptr<Transport>> connect(const TransportEndpoint &endpoint) override;
};

} // namespace platform::remoting
