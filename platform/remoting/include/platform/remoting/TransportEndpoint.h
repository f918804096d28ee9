#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform::remoting {

// Where a transport connects: TLS to host and port, the websocket on the web URL path; the server is verified against
// the CA file when one is given (else the system's anchors), never not at all.
struct TransportEndpoint {
    std::string host;
    std::uint16_t port = 0;
    std::string path;
    std::string caFile;
    // The name sent as SNI and checked against the certificate; the host when empty (the host may be an address).
    std::string serverName;
    // What each step of the connect may take (the TCP connection, TLS, the transport's own handshake), so that a
    // server that accepts and never answers fails the attempt.
    std::chrono::milliseconds connectTimeout{10000};
};

} // namespace platform::remoting
