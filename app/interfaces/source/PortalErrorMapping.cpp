/*
 * Builds the error view model for a failed portal call. A status of at least 1 together with the
 * method launchUserSession gets session-specific text; anything else, including a missing status
 * or method, gets the generic application error. Both outcomes carry the same return action.
 */
#include "app/interfaces/PortalErrorMapping.h"

#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"

namespace app {

std::shared_ptr<ErrorViewModel> portalErrorViewModel(
    std::optional<int> httpStatusCode,
    const std::optional<std::string> &method,
    const std::optional<std::string> &errorMessage) {
    std::string title;
    std::string description;
    if (httpStatusCode && *httpStatusCode >= 1 && method && *method == "launchUserSession") {
        title = TranslationLabels::localizedString("ReserveInstanceErrorTitleMessage", "Failed to reserve a session");
        int status = *httpStatusCode;
        if ((status == 500 || status == 404) && errorMessage && !errorMessage->empty()) {
            description = *errorMessage;
        } else {
            // Resolved first because it is the default of the next lookup. Status 403 tries the
            // key ending in _403, then shows the _500 text, and failing that the _500 key itself.
            std::string fallback = TranslationErrorMessages::localizedString(
                "KalvorPortalLaunchUserSessionApi_500", "KalvorPortalLaunchUserSessionApi_500");
            description = TranslationErrorMessages::localizedString(
                "KalvorPortalLaunchUserSessionApi_" + std::to_string(status), fallback);
        }
    } else {
        title = TranslationLabels::localizedString("ApplicationError", "ApplicationError");
        description = TranslationErrorMessages::localizedString("UnexpectedErrorOccured", "UnexpectedErrorOccured");
    }
    return std::make_shared<ErrorViewModel>(std::move(title), std::move(description), ReturnAction::navigateHome);
}

} // namespace app
