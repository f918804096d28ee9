#pragma once

#include <optional>
#include <string_view>

namespace sdkruntime {

// The retry mode the SDK settings select: "legacy", "standard" or "adaptive".
enum class TazuRetryMode { legacy, standard, adaptive };

[[nodiscard]] constexpr std::string_view rawValue(TazuRetryMode mode) {
    switch (mode) {
        case TazuRetryMode::legacy:
            return "legacy";
        case TazuRetryMode::standard:
            return "standard";
        case TazuRetryMode::adaptive:
            return "adaptive";
    }
    return "legacy";
}

// The mode of exactly this text (letter case matters); none otherwise.
[[nodiscard]] constexpr std::optional<TazuRetryMode> tazuRetryModeFromRawValue(std::string_view text) {
    for (TazuRetryMode mode : {TazuRetryMode::legacy, TazuRetryMode::standard, TazuRetryMode::adaptive}) {
        if (rawValue(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

} // namespace sdkruntime
