#pragma once

#include <string_view>

namespace app {

// Where the user of a streaming session stands with the instance's logon.
enum class UserControlState { LoggedOut, LoggingIn, Streaming };

// The case name.
[[nodiscard]] constexpr std::string_view description(UserControlState state) {
    switch (state) {
        case UserControlState::LoggedOut:
            return "LoggedOut";
        case UserControlState::LoggingIn:
            return "LoggingIn";
        case UserControlState::Streaming:
            return "Streaming";
    }
    return "LoggedOut";
}

} // namespace app
