#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::mivo {

// How a client reaches its endpoint: type 1 the system's proxy settings, type 3 the proxy given here. The password is
// a secret: the library writes it nowhere.
struct ProxyConfig {
    static constexpr int kSystem = 1;
    static constexpr int kCustom = 3;

    int type = kSystem;
    std::string host;
    std::uint16_t port = 0;
    std::optional<std::string> username;
    std::optional<std::string> password;
};

} // namespace platform::mivo
