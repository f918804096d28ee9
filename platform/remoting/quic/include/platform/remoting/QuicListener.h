#pragma once

#include "platform/remoting/Transport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::remoting {

// The server side of the QUIC transport, for the simulator's relay and the tests: accepts QUIC connections on one UDP
// port and hands each over as a Transport once its handshake is done and the client's stream may come. The bytes it
// delivers are the client's stream as it arrives (no message boundaries are marked); what it sends goes on that
// stream. Thread-safe.
class QuicListener {
public:
    struct Options {
        std::string address = "127.0.0.1";
        std::uint16_t port = 0; // 0: an ephemeral port
        std::string certificateFile;
        std::string keyFile;
        std::vector<std::string> alpn;
        // Connections at once; a client beyond them is not answered.
        std::size_t maxConnections = 64;
    };
    // On the loop thread: a new connection. Its transport is not started yet.
    using Accepted = std::function<void(std::shared_ptr<Transport> transport)>;

    // Listening once this returns; throws TransportError when the port, the certificate or the key cannot be had.
    static std::unique_ptr<QuicListener> listen(Options options, Accepted accepted);
    // Stops listening and ends every connection it accepted.
    ~QuicListener();
    QuicListener(const QuicListener &) = delete;
    QuicListener &operator=(const QuicListener &) = delete;

    [[nodiscard]] std::uint16_t port() const noexcept { return port_; }

    struct Core;

private:
    QuicListener() = default;
    std::shared_ptr<Core> core_;
    std::uint16_t port_ = 0;
};

} // namespace platform::remoting
