#pragma once

#include <optional>
#include <string>
#include <utility>

namespace viewer {

// The outcome of a command given to the viewer: whether it was carried out and, when not, why.
struct ViewerCommandResult {
    bool success = false;
    std::optional<std::string> errorMessage;

    [[nodiscard]] static ViewerCommandResult succeeded() { return {true, std::nullopt}; }
    [[nodiscard]] static ViewerCommandResult failed(std::string errorMessage) {
        return {false, std::move(errorMessage)};
    }
};

} // namespace viewer
