#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// One per-session permission of the portal: an action (UserSettingActions) and a permission
// (UserSettingPermissions).
struct UserSettingModel : DescribedRecord<UserSettingModel> {
    std::optional<std::string> action;
    std::optional<std::string> permission;

    template <class Fields> void fields(Fields &f) {
        f("action", action);
        f("permission", permission);
    }

    friend bool operator==(const UserSettingModel &, const UserSettingModel &) = default;
};

} // namespace services
