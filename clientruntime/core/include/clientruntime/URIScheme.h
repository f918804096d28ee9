#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace clientruntime {

enum class URIScheme { http, https };

inline constexpr std::array<URIScheme, 2> allURISchemes = {URIScheme::http, URIScheme::https};

// "http" or "https".
[[nodiscard]] constexpr std::string_view rawValue(URIScheme scheme) {
    return scheme == URIScheme::http ? "http" : "https";
}

// Exact, case-sensitive ("HTTPS" is no scheme).
[[nodiscard]] constexpr std::optional<URIScheme> uriSchemeFromRawValue(std::string_view raw) {
    if (raw == "http") {
        return URIScheme::http;
    }
    if (raw == "https") {
        return URIScheme::https;
    }
    return std::nullopt;
}

// The scheme's default port: 80 or 443.
[[nodiscard]] constexpr std::uint16_t port(URIScheme scheme) {
    return scheme == URIScheme::http ? 80 : 443;
}

} // namespace clientruntime
