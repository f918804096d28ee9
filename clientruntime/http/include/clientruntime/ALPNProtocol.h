#pragma once

#include <optional>
#include <string_view>

namespace clientruntime {

// An application protocol offered in the TLS handshake.
enum class ALPNProtocol { http1, http2 };

// "http/1.1" or "h2".
[[nodiscard]] constexpr std::string_view rawValue(ALPNProtocol protocol) {
    return protocol == ALPNProtocol::http1 ? "http/1.1" : "h2";
}

// Exact, case-sensitive: "HTTP/1.1" is no protocol.
[[nodiscard]] constexpr std::optional<ALPNProtocol> alpnProtocolFromRawValue(std::string_view raw) {
    if (raw == "http/1.1") {
        return ALPNProtocol::http1;
    }
    if (raw == "h2") {
        return ALPNProtocol::http2;
    }
    return std::nullopt;
}

} // namespace clientruntime
