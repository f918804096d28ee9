#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace viewer {

// What a card offers; the raw value is also the title of the action's menu item.
enum class NotificationActionType { openFile, openInFolder, dismiss, download, preview, print, discard };

namespace detail {
inline constexpr std::array<std::pair<NotificationActionType, std::string_view>, 7> kNotificationActionTypeRawValues{{
    {NotificationActionType::openFile, "Open File"},
    {NotificationActionType::openInFolder, "Open In Folder"},
    {NotificationActionType::dismiss, "Dismiss"},
    {NotificationActionType::download, "Download"},
    {NotificationActionType::preview, "Preview"},
    {NotificationActionType::print, "Print"},
    {NotificationActionType::discard, "Discard"},
}};
} // namespace detail

[[nodiscard]] constexpr std::string_view rawValue(NotificationActionType value) {
    for (const auto &[c, raw] : detail::kNotificationActionTypeRawValues) {
        if (c == value) {
            return raw;
        }
    }
    return {};
}

// Exact, case-sensitive; none for any other text.
[[nodiscard]] constexpr std::optional<NotificationActionType> notificationActionTypeFromRawValue(std::string_view raw) {
    for (const auto &[c, text] : detail::kNotificationActionTypeRawValues) {
        if (text == raw) {
            return c;
        }
    }
    return std::nullopt;
}

} // namespace viewer
