#pragma once

#include <optional>
#include <string_view>

namespace protocols {

enum class ProtocolIpVersion { Ipv4, Ipv6 };

// "IPv4", "IPv6".
[[nodiscard]] constexpr std::string_view rawValue(ProtocolIpVersion version) {
    return version == ProtocolIpVersion::Ipv4 ? "IPv4" : "IPv6";
}

// Exactly "IPv4" or "IPv6" (case-sensitive); anything else gives nothing.
[[nodiscard]] constexpr std::optional<ProtocolIpVersion> protocolIpVersionFromRawValue(std::string_view raw) {
    if (raw == "IPv4") {
        return ProtocolIpVersion::Ipv4;
    }
    if (raw == "IPv6") {
        return ProtocolIpVersion::Ipv6;
    }
    return std::nullopt;
}

// Logs write the case name, "Ipv4" or "Ipv6".
[[nodiscard]] constexpr std::string_view caseName(ProtocolIpVersion version) {
    return version == ProtocolIpVersion::Ipv4 ? "Ipv4" : "Ipv6";
}

} // namespace protocols
