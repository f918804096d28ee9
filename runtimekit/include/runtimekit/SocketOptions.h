#pragma once

#include <tazu/io/socket.h>

#include <cstdint>

namespace runtimekit {

// The positions are the C socket types and domains.
enum class SocketType : std::uint32_t { stream = 0, datagram = 1 };
enum class SocketDomain : std::uint32_t { ipv4 = 0, ipv6 = 1, local = 2 };

// How connections open their sockets.
struct SocketOptions {
    using RawType = tazu_socket_options;

    SocketType socketType = SocketType::stream;
    SocketDomain socketDomain = SocketDomain::ipv4;
    std::uint32_t connectTimeoutMs = 3000;
    std::uint16_t keepaliveIntervalSec = 0;
    std::uint16_t keepaliveMaxFailedProbes = 0;
    std::uint16_t keepaliveTimeoutSec = 0;
    bool keepAlive = false;

    // The platform's default socket implementation, no interface binding. The C record orders the keep-alive
    // time-out before the probe count: the fields are matched by meaning.
    [[nodiscard]] tazu_socket_options cValue() const;

    template <typename Body> auto withCStruct(Body &&body) const {
        const tazu_socket_options raw = cValue();
        return body(raw);
    }
};

} // namespace runtimekit
