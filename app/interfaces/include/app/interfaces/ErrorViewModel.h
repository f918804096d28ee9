#pragma once

#include "app/interfaces/ReturnAction.h"

#include <optional>
#include <string>

namespace app {

// The model of the error page: localised title and description, the return button's action, and optional codes;
// no codes and troubleshooting enabled until set.
class ErrorViewModel {
public:
    ErrorViewModel(std::string title, std::string description, ReturnAction returnAction)
        : errorTitle(std::move(title)), errorDescription(std::move(description)), errorReturnAction(returnAction) {}

    [[nodiscard]] const std::string &title() const { return errorTitle; }
    [[nodiscard]] const std::string &description() const { return errorDescription; }
    [[nodiscard]] ReturnAction returnAction() const { return errorReturnAction; }

    [[nodiscard]] const std::optional<std::string> &getErrorCode() const { return errorCode; }
    void setErrorCode(std::optional<std::string> code) { errorCode = std::move(code); }
    [[nodiscard]] const std::optional<std::string> &getStatusCode() const { return errorStatusCode; }
    void setStatusCode(std::optional<std::string> code) { errorStatusCode = std::move(code); }
    [[nodiscard]] bool isTroubleshootingEnabled() const { return errorTroubleshootingEnabled; }
    void setTroubleshootingEnabled(bool enabled) { errorTroubleshootingEnabled = enabled; }

    std::string errorTitle;
    std::string errorDescription;
    ReturnAction errorReturnAction;
    std::optional<std::string> errorCode;
    std::optional<std::string> errorStatusCode;
    bool errorTroubleshootingEnabled = true;
};

} // namespace app
