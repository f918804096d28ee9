#pragma once

#include "platform/foundation/Coding.h"
#include "platform/logging/Level.h"

#include <array>
#include <optional>
#include <string_view>

namespace clientruntime {

// The levels of a LogAgent in order of severity, each with its text.
enum class LogAgentLevel { trace, debug, info, notice, warn, error, fatal };

inline constexpr std::array<LogAgentLevel, 7> allLogAgentLevels = {
    LogAgentLevel::trace,
    LogAgentLevel::debug,
    LogAgentLevel::info,
    LogAgentLevel::notice,
    LogAgentLevel::warn,
    LogAgentLevel::error,
    LogAgentLevel::fatal,
};

// "trace", "debug", "info", "notice", "warn", "error", "fatal".
[[nodiscard]] constexpr std::string_view rawValue(LogAgentLevel level) {
    constexpr std::array<std::string_view, 7> kTexts = {"trace", "debug", "info", "notice", "warn", "error", "fatal"};
    return kTexts[static_cast<std::size_t>(level)];
}

// Exact, case-sensitive ("warning" is no level).
[[nodiscard]] constexpr std::optional<LogAgentLevel> logAgentLevelFromRawValue(std::string_view raw) {
    for (LogAgentLevel level : allLogAgentLevels) {
        if (rawValue(level) == raw) {
            return level;
        }
    }
    return std::nullopt;
}

// The level of the structured-logging interface in the same position: warn is warning, fatal critical.
[[nodiscard]] constexpr platform::logging::Level platformLevel(LogAgentLevel level) {
    return static_cast<platform::logging::Level>(static_cast<int>(level));
}

} // namespace clientruntime

// Coded as its text; any other text fails decoding as corrupted data.
template <> struct platform::foundation::CodingTraits<clientruntime::LogAgentLevel> {
    static Value encode(clientruntime::LogAgentLevel level) { return Value(clientruntime::rawValue(level)); }
    static clientruntime::LogAgentLevel decode(const Value &value, const DecodingContext &context) {
        std::string raw = detail::decodeString(value, context);
        auto level = clientruntime::logAgentLevelFromRawValue(raw);
        if (!level) {
            context.dataCorrupted("Cannot initialize LogAgentLevel from invalid String value " + raw);
        }
        return *level;
    }
};
