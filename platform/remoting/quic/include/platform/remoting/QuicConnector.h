#pragma once

#include "platform/remoting/TransportConnector.h"
#include "platform/remoting/TransportFactory.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::remoting {

// The QUIC transport (docs/remoting-protocol.md): one QUIC connection per transport, over UDP to the endpoint's host
// and port, TLS 1.3 with the ALPN below; the protocol's messages travel on the one bidirectional stream the client
// opens, and the connection is closed with the session. The server is verified against the endpoint's CA file
// alone when it names one, else against the system's anchors, and its name (the endpoint's server name, else the
// host) is always checked. Connections share one event-loop thread of the C runtime, on which each transport
// delivers. An endpoint with a proxy is refused: QUIC cannot pass an HTTP proxy. Thread-safe.
class QuicConnector final : public TransportConnector {
public:
    // The application protocol of the remote-display protocol over QUIC.
    static constexpr const char *kAlpn = "quorvel-remoting/1";

    // |alpn|: the protocols offered, the server's choice among them required.
    explicit QuicConnector(std::vector<std::string> alpn = {kAlpn});

    // Makes the connector and registers it as |factory|'s QUIC connector.
    static std::shared_ptr<QuicConnector> registerWith(TransportFactory &factory);

    // A transport whose QUIC handshake succeeded (the host resolved and the handshake each within the endpoint's
    // connect time-out), not yet started; throws TransportError (connectFailed) with the reason, or (unavailable)
    // for an endpoint with a proxy.
    platform::async::Task<std::shared_ptr<Transport>> connect(const TransportEndpoint &endpoint) override;

private:
    std::vector<std::string> alpn_;
};

} // namespace platform::remoting
