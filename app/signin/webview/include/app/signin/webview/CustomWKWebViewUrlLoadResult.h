#pragma once

#include <optional>
#include <string>
#include <utility>

namespace app {

// How a page load ended, as the web view reports it to its owner: (true, "") for a finished load, (false, the
// failure's text) for a load that failed after it committed.
struct CustomWKWebViewUrlLoadResult {
    CustomWKWebViewUrlLoadResult(bool succeed, std::optional<std::string> errorMessage = std::nullopt)
        : succeed(succeed), errorMessage(std::move(errorMessage).value_or(std::string())) {}

    bool succeed;
    std::string errorMessage;
};

} // namespace app
