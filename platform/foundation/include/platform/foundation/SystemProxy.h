#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// What the system's proxy settings say for one URL.
struct SystemProxy {
    enum class Kind {
        // Straight to the server.
        direct,
        // Through the HTTP proxy at |host| and |port|, with the credentials its URL carries.
        http,
        // No answer: GIO has no proxy resolver of its own here (its dummy), the lookup failed or ran out of time,
        // or it named only proxies that are not HTTP (SOCKS, or TLS to the proxy).
        noAnswer,
    };

    Kind kind = Kind::noAnswer;
    std::string host;
    std::uint16_t port = 0;
    std::optional<std::string> username;
    // A secret: in no log line and no error text.
    std::optional<std::string> password;
};

// Asks GIO's proxy resolver, as every GIO and WebKit program of the desktop does (its settings, or the environment's
// "https_proxy" and "no_proxy" through libproxy), which proxy reaches |url|; its first answer that this client can use
// wins. Blocks the calling thread for at most |timeout|; any thread.
[[nodiscard]] SystemProxy systemProxyFor(std::string_view url, std::chrono::milliseconds timeout);

} // namespace platform::foundation
