#pragma once

#include <optional>
#include <string>
#include <utility>

namespace viewer {

// The outcome of a command given to the viewer: whether it was carried out and, when not, why. Viewer commands
// report failure here and do not throw. A default result is a success.
struct ViewerCommandResult {
    ViewerCommandResult() = default;
    ViewerCommandResult(bool sucess, std::optional<std::string> errorMessage)
        : success(sucess), errorMessage(std::move(errorMessage)) {}

    bool success = true;
    std::optional<std::string> errorMessage;

    [[nodiscard]] static ViewerCommandResult succeeded() { return {true, std::nullopt}; }
    [[nodiscard]] static ViewerCommandResult failed(std::string errorMessage) {
        return {false, std::move(errorMessage)};
    }
};

} // namespace viewer
