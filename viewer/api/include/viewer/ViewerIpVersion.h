#pragma once

#include <optional>
#include <string_view>

namespace viewer {

// The address family of a viewer endpoint.
enum class ViewerIpVersion { Ipv4, Ipv6 };

// "IPv4", "IPv6": the raw texts differ from the case names in letter case.
[[nodiscard]] constexpr std::string_view rawValue(ViewerIpVersion version) {
    return version == ViewerIpVersion::Ipv4 ? "IPv4" : "IPv6";
}

// Exactly "IPv4" or "IPv6" (case-sensitive); anything else gives nothing.
[[nodiscard]] constexpr std::optional<ViewerIpVersion> viewerIpVersionFromRawValue(std::string_view raw) {
    if (raw == "IPv4") {
        return ViewerIpVersion::Ipv4;
    }
    if (raw == "IPv6") {
        return ViewerIpVersion::Ipv6;
    }
    return std::nullopt;
}

// "Ipv4", "Ipv6", as descriptions show it.
[[nodiscard]] constexpr std::string_view caseName(ViewerIpVersion version) {
    return version == ViewerIpVersion::Ipv4 ? "Ipv4" : "Ipv6";
}

} // namespace viewer
