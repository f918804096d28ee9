#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace viewer {

// How a card is presented: plain with alert colours, with an action menu, with a progress bar, or with a countdown its
// view keeps updating.
enum class NotificationCategory { alert, flashbar, progress, dynamicText };

namespace detail {
inline constexpr std::array<std::pair<NotificationCategory, std::string_view>, 4> kNotificationCategoryRawValues{{
    {NotificationCategory::alert, "alert"},
    {NotificationCategory::flashbar, "flashbar"},
    {NotificationCategory::progress, "progress"},
    {NotificationCategory::dynamicText, "dynamicText"},
}};
} // namespace detail

[[nodiscard]] constexpr std::string_view rawValue(NotificationCategory value) {
    for (const auto &[c, raw] : detail::kNotificationCategoryRawValues) {
        if (c == value) {
            return raw;
        }
    }
    return {};
}

// Exact, case-sensitive; none for any other text.
[[nodiscard]] constexpr std::optional<NotificationCategory> notificationCategoryFromRawValue(std::string_view raw) {
    for (const auto &[c, text] : detail::kNotificationCategoryRawValues) {
        if (text == raw) {
            return c;
        }
    }
    return std::nullopt;
}

} // namespace viewer
