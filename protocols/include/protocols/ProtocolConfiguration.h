#pragma once

#include "protocols/ProtocolProxyConfiguration.h"
#include "protocols/ProtocolSessionConfiguration.h"
#include "protocols/ProtocolType.h"

#include <cstdint>
#include <memory>
#include <string>

namespace protocols {

// What every adapter configuration offers (the Mivo and the PCoIP one).
class ProtocolConfiguration {
public:
    virtual ~ProtocolConfiguration() = default;

    // For log lines; never holds session ids, tokens or proxy credentials.
    [[nodiscard]] virtual std::string description() const = 0;
    [[nodiscard]] virtual ProtocolType protocolType() const = 0;
    [[nodiscard]] virtual std::string clientName() const = 0;
    [[nodiscard]] virtual std::string host() const = 0;
    [[nodiscard]] virtual std::uint16_t port() const = 0;
    [[nodiscard]] virtual std::shared_ptr<ProtocolSessionConfiguration> sessionTarget() const = 0;
    [[nodiscard]] virtual std::shared_ptr<ProtocolProxyConfiguration> proxyConfig() const = 0;
};

} // namespace protocols
