#pragma once

#include "viewer/ViewerProxyType.h"

#include <cstdint>
#include <optional>
#include <string>

namespace viewer {

// The proxy of a session's connection. password is a secret.
struct ViewerProxy {
    explicit ViewerProxy(ViewerProxyType type) : type(type) {}
    ViewerProxy(ViewerProxyType type, std::string host, std::uint16_t port)
        : type(type), host(std::move(host)), port(port) {}

    ViewerProxyType type;
    std::optional<std::string> host = std::string();
    std::optional<std::uint16_t> port = 0;
    std::optional<std::string> username;
    std::optional<std::string> password;
};

} // namespace viewer
