#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// One per-session permission of the portal: an action (UserSettingActions) and a permission
// (UserSettingPermissions).
struct UserSettingModel : common::Clonable<UserSettingModel> {
    std::optional<std::string> action;
    std::optional<std::string> permission;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("action", action);
        out.encode("permission", permission);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("action", action);
        in.decode("permission", permission);
    }

    // The JSON of a copy; "<UserSettingModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const UserSettingModel &, const UserSettingModel &) = default;
};

} // namespace services
