#pragma once

#include "platform/foundation/Coding.h"

#include <optional>
#include <string_view>

namespace services {

// The transport the portal chose for a session; its raw text is its case name.
enum class TransportType { UDP, TCP };

[[nodiscard]] constexpr std::string_view rawValue(TransportType type) {
    return type == TransportType::UDP ? "UDP" : "TCP";
}

// Exact, case-sensitive: "UDP" or "TCP".
[[nodiscard]] constexpr std::optional<TransportType> transportTypeFromRawValue(std::string_view raw) {
    if (raw == "UDP") {
        return TransportType::UDP;
    }
    if (raw == "TCP") {
        return TransportType::TCP;
    }
    return std::nullopt;
}

} // namespace services

// Coded as its raw text; any other text fails decoding as corrupted data.
template <> struct platform::foundation::CodingTraits<services::TransportType> {
    static Value encode(services::TransportType v) { return Value(services::rawValue(v)); }
    static services::TransportType decode(const Value &v, const DecodingContext &c) {
        std::string raw = detail::decodeString(v, c);
        auto type = services::transportTypeFromRawValue(raw);
        if (!type) {
            c.dataCorrupted("Cannot initialize TransportType from invalid String value " + raw);
        }
        return *type;
    }
};
