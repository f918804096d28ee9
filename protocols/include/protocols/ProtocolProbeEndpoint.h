#pragma once

#include "protocols/ProtocolIpVersion.h"
#include "protocols/ProtocolTransportType.h"

#include <optional>
#include <string>
#include <utility>

namespace protocols {

// One endpoint to probe, or one probe result. An absent or blank port means that none is given.
class ProtocolProbeEndpoint {
public:
    ProtocolProbeEndpoint(
        std::string host, std::optional<std::string> port, ProtocolTransportType transport, ProtocolIpVersion ipVersion)
        : host_(std::move(host)), port_(std::move(port)), transport_(transport), ipVersion_(ipVersion) {}

    [[nodiscard]] const std::string &host() const { return host_; }
    [[nodiscard]] const std::optional<std::string> &port() const { return port_; }
    [[nodiscard]] ProtocolTransportType transport() const { return transport_; }
    [[nodiscard]] ProtocolIpVersion ipVersion() const { return ipVersion_; }

private:
    std::string host_;
    std::optional<std::string> port_;
    ProtocolTransportType transport_;
    ProtocolIpVersion ipVersion_;
};

} // namespace protocols
