#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::remoting {

// The HTTP proxy a transport reaches its server through: a CONNECT tunnel, which only WEBSOCKET can take.
struct TransportProxy {
    enum class Kind : std::uint8_t {
        // Straight to the server.
        none,
        // The proxy at |host| and |port|; Basic credentials when a user name is given.
        custom,
        // The environment's "https_proxy" (else "HTTPS_PROXY"), as the C runtime reads it.
        environment,
    };

    Kind kind = Kind::none;
    std::string host;
    std::uint16_t port = 0;
    std::optional<std::string> username;
    // A secret: in no log line and no error text.
    std::optional<std::string> password;

    [[nodiscard]] bool inUse() const noexcept { return kind != Kind::none; }
    // "host:port" (an IPv6 address in brackets), or "the environment's proxy": what a log line or an error names.
    [[nodiscard]] std::string name() const;
};

} // namespace platform::remoting
