#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace viewer {

// Border colours of alert cards, by the names of their colour assets.
enum class AlertBorderColor { success, error, info, warning, attention };

namespace detail {
inline constexpr std::array<std::pair<AlertBorderColor, std::string_view>, 5> kAlertBorderColorRawValues{{
    {AlertBorderColor::success, "AlertSuccessBorderColor"},
    {AlertBorderColor::error, "AlertErrorBorderColor"},
    {AlertBorderColor::info, "AlertInfoBorderColor"},
    {AlertBorderColor::warning, "AlertWarningBorderColor"},
    {AlertBorderColor::attention, "AlertAttentionBorderColor"},
}};
} // namespace detail

[[nodiscard]] constexpr std::string_view rawValue(AlertBorderColor value) {
    for (const auto &[c, raw] : detail::kAlertBorderColorRawValues) {
        if (c == value) {
            return raw;
        }
    }
    return {};
}

// Exact, case-sensitive; none for any other text.
[[nodiscard]] constexpr std::optional<AlertBorderColor> alertBorderColorFromRawValue(std::string_view raw) {
    for (const auto &[c, text] : detail::kAlertBorderColorRawValues) {
        if (text == raw) {
            return c;
        }
    }
    return std::nullopt;
}

} // namespace viewer
