#pragma once

#include "platform/foundation/Coding.h"
#include "platform/logging/Level.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace clientruntime {

// The client runtime's log level; each maps onto the structured-logging level in the same position.
enum class SDKLogLevel { trace, debug, info, notice, warning, error, critical };

inline constexpr std::array<SDKLogLevel, 7> allSDKLogLevels = {
    SDKLogLevel::trace,
    SDKLogLevel::debug,
    SDKLogLevel::info,
    SDKLogLevel::notice,
    SDKLogLevel::warning,
    SDKLogLevel::error,
    SDKLogLevel::critical,
};

// The case's name: "trace" to "critical".
[[nodiscard]] constexpr std::string_view rawValue(SDKLogLevel level) {
    constexpr std::array<std::string_view, 7> kTexts = {
        "trace", "debug", "info", "notice", "warning", "error", "critical"};
    return kTexts[static_cast<std::size_t>(level)];
}

// Exact, case-sensitive ("warn" and "WARNING" are no level).
[[nodiscard]] constexpr std::optional<SDKLogLevel> sdkLogLevelFromRawValue(std::string_view raw) {
    for (SDKLogLevel level : allSDKLogLevels) {
        if (rawValue(level) == raw) {
            return level;
        }
    }
    return std::nullopt;
}

[[nodiscard]] constexpr platform::logging::Level platformLevel(SDKLogLevel level) {
    return static_cast<platform::logging::Level>(static_cast<int>(level));
}

} // namespace clientruntime

// Coded as its text; any other text fails decoding as corrupted data.
template <> struct platform::foundation::CodingTraits<clientruntime::SDKLogLevel> {
    static Value encode(clientruntime::SDKLogLevel level) { return Value(clientruntime::rawValue(level)); }
    static clientruntime::SDKLogLevel decode(const Value &value, const DecodingContext &context) {
        std::string raw = detail::decodeString(value, context);
        auto level = clientruntime::sdkLogLevelFromRawValue(raw);
        if (!level) {
            context.dataCorrupted("Cannot initialize SDKLogLevel from invalid String value " + raw);
        }
        return *level;
    }
};
