#pragma once

#include "app/interfaces/ErrorViewModel.h"

#include <memory>
#include <optional>
#include <string>

namespace app {

// The error-page model for a failed portal call, from the status code, operation name and message
// that the portal error carries. A failed "launchUserSession" shows the reservation title with the
// server's message (500 and 404) or the status's own text; anything else the generic application error.
[[nodiscard]] std::shared_ptr<ErrorViewModel> portalErrorViewModel(
    std::optional<int> httpStatusCode,
    const std::optional<std::string> &method,
    const std::optional<std::string> &errorMessage);

} // namespace app
