#pragma once

#include <optional>
#include <string>

namespace viewer {

// What a viewer command answers: viewer commands report failure here and do not throw.
struct ViewerCommandResult {
    ViewerCommandResult() = default;
    ViewerCommandResult(bool sucess, std::optional<std::string> errorMessage)
        : success(sucess), errorMessage(std::move(errorMessage)) {}

    bool success = true;
    std::optional<std::string> errorMessage;
};

} // namespace viewer
