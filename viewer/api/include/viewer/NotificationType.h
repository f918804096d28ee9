#pragma once

#include <string_view>

namespace viewer {

// How grave a notification is; chooses the card's icon and, for alert cards, its fill and border colours.
enum class NotificationType { error, warning, success, info, attention };

// The names of the severity's assets in the viewer's resources: colour assets for fill and border, an image for
// the icon. Each colour name is the raw value of the AlertBgColor / AlertBorderColor case of the same name.
[[nodiscard]] constexpr std::string_view bgColorName(NotificationType type) {
    switch (type) {
        case NotificationType::error:
            return "AlertErrorBgColor";
        case NotificationType::warning:
            return "AlertWarningBgColor";
        case NotificationType::success:
            return "AlertSuccessBgColor";
        case NotificationType::info:
            return "AlertInfoBgColor";
        case NotificationType::attention:
            break;
    }
    return "AlertAttentionBgColor";
}

[[nodiscard]] constexpr std::string_view borderColorName(NotificationType type) {
    switch (type) {
        case NotificationType::error:
            return "AlertErrorBorderColor";
        case NotificationType::warning:
            return "AlertWarningBorderColor";
        case NotificationType::success:
            return "AlertSuccessBorderColor";
        case NotificationType::info:
            return "AlertInfoBorderColor";
        case NotificationType::attention:
            break;
    }
    return "AlertAttentionBorderColor";
}

[[nodiscard]] constexpr std::string_view iconName(NotificationType type) {
    switch (type) {
        case NotificationType::error:
            return "ErrorNotificationIcon";
        case NotificationType::warning:
            return "WarningNotificationIcon";
        case NotificationType::success:
            return "SuccessNotificationIcon";
        case NotificationType::info:
            return "InfoNotificationIcon";
        case NotificationType::attention:
            break;
    }
    return "AttentionNotificationIcon";
}

} // namespace viewer
