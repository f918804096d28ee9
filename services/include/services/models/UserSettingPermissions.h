#pragma once

#include <string_view>

namespace services {

// The permissions of a user setting; an entry allows its action only when its permission is Enabled.
class UserSettingPermissions {
public:
    UserSettingPermissions() = delete;
    static constexpr std::string_view Enabled = "ENABLED";
    static constexpr std::string_view Disabled = "DISABLED";
};

} // namespace services
