#pragma once

#include <string_view>

namespace viewer {

// Who caused a disconnection.
enum class ViewerDisconnectOrigin { user, owner, system };

// "user", "owner", "system".
[[nodiscard]] constexpr std::string_view description(ViewerDisconnectOrigin origin) {
    switch (origin) {
        case ViewerDisconnectOrigin::user:
            return "user";
        case ViewerDisconnectOrigin::owner:
            return "owner";
        case ViewerDisconnectOrigin::system:
            return "system";
    }
    return "user";
}

} // namespace viewer
