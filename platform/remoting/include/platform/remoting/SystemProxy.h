#pragma once

#include "platform/remoting/TransportProxy.h"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace platform::remoting {

// The proxy the system's settings name for the server at |host| and |port| (asked as "https://host:port"): GIO's
// answer (platform::foundation::systemProxyFor), else, when GIO has none, the environment's "https_proxy" or
// "HTTPS_PROXY", which the C runtime reads at the connect. Blocks for at most |timeout|; any thread.
[[nodiscard]] TransportProxy
systemProxyFor(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout);

} // namespace platform::remoting
