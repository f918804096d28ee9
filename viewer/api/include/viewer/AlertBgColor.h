#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace viewer {

// Fill colours of alert cards, by the names of their colour assets.
enum class AlertBgColor { success, error, info, warning, attention };

namespace detail {
inline constexpr std::array<std::pair<AlertBgColor, std::string_view>, 5> kAlertBgColorRawValues{{
    {AlertBgColor::success, "AlertSuccessBgColor"},
    {AlertBgColor::error, "AlertErrorBgColor"},
    {AlertBgColor::info, "AlertInfoBgColor"},
    {AlertBgColor::warning, "AlertWarningBgColor"},
    {AlertBgColor::attention, "AlertAttentionBgColor"},
}};
} // namespace detail

[[nodiscard]] constexpr std::string_view rawValue(AlertBgColor value) {
    for (const auto &[c, raw] : detail::kAlertBgColorRawValues) {
        if (c == value) {
            return raw;
        }
    }
    return {};
}

// Exact, case-sensitive; none for any other text.
[[nodiscard]] constexpr std::optional<AlertBgColor> alertBgColorFromRawValue(std::string_view raw) {
    for (const auto &[c, text] : detail::kAlertBgColorRawValues) {
        if (text == raw) {
            return c;
        }
    }
    return std::nullopt;
}

} // namespace viewer
