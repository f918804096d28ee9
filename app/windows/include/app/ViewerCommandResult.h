/*
 * Carries a command's outcome; a default-constructed result reports failure with no message.
 */
#pragma once

#include <optional>
#include <string>

namespace app {

struct ViewerCommandResult {
    bool success = false;
    std::optional<std::string> errorMessage;
};

} // namespace app
