// QuorvelClientManager: the end of a session, the reconnect prompt, the alerts and the error pages.

#include "app/session/QuorvelClientManager.h"

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/ErrorViewModel.h"
#include "app/interfaces/IHealthCheckManager.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/K.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/interfaces/NavParam.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "services/IQuorvelSessionService.h"
#include "services/IQuorvelUserSettingCategoryProvider.h"

#include "viewer/TarnikViewer.h"
#include "viewer/ViewerInfoJobItem.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/foundation/UrlExtensions.h"

#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Uuid.h"

#include <chrono>
#include <exception>

namespace app {

using platform::async::Task;

// May be called from other threads: the prompt and the navigation are passed to the main thread,
// and self keeps the object alive until they have run.
void QuorvelClientManager::reconnect(viewer::ViewerDisconnectReason disconnectReason) {
    runOnMainThread([self = shared_from_this(), disconnectReason] { self->reconnectOnMainThread(disconnectReason); });
}

// Asks the user whether to reconnect. A refusal stops streaming; consent leads to the pre-session
// page of the stored endpoint or, without one, to the launcher.
void QuorvelClientManager::reconnectOnMainThread(viewer::ViewerDisconnectReason disconnectReason) {
    // TransportError has its own text; every other reason is worded as inactivity.
    const std::string key = disconnectReason == viewer::ViewerDisconnectReason::TransportError
                                ? "DisconnectedDueToTransportError"
                                : "DisconnectedDueToInactivity";
    const std::string message = TranslationMessages::localizedString(key, key);
    if (!_quorvelClientWindowManager->showReconnectAlert(message)) {
        const auto result = tarnikViewerOrchestrator->stopStreaming(false, true);
        if (!result.success) {
            logger.error("IdleDisconnectAlert::stopStreaming failed. error: " + result.errorMessage.value_or("(Null)"));
        }
        return;
    }
    // A missing endpoint becomes an empty text, so that the check below handles missing and blank
    // alike.
    const std::string endpoint = currentUserContext->reconnectEndpoint().value_or("");
    try {
        if (platform::foundation::isEmptyOrWhitesapce(endpoint)) {
            // Set before the navigation, so that the launcher can already find the flag when it
            // opens.
            currentUserContext->setIsReconnect(true);
            _quorvelClientWindowManager->navigateTo("/app-launcher", {AppLauncherNavParam{true}});
        } else {
            _quorvelClientWindowManager->navigateTo(
                std::string(K::NavigationRoutePreSession), {PreSessionNavParam{endpoint}});
        }
    } catch (...) {
        logger.error(
            "Navigation to app-launcher/pre-session controller failed: " +
            platform::core::describeFailure(std::current_exception()));
    }
}

// The error is copied into the lambda, because the caller's reference may no longer be valid when
// the main thread gets to it.
void QuorvelClientManager::showErrorPage(const ErrorViewModel &error) {
    runOnMainThread([self = shared_from_this(), error] { self->showErrorPageOnMainThread(error); });
}

void QuorvelClientManager::showErrorPageOnMainThread(const ErrorViewModel &error) {
    try {
        // The page gets its own shared copy of the model, independent of the error passed in.
        _quorvelClientWindowManager->navigateTo(
            "/error-page", {ErrorPageNavParam{std::make_shared<ErrorViewModel>(error)}});
    } catch (...) {
        logger.error("Navigation to error page failed: " + platform::core::describeFailure(std::current_exception()));
    }
}

// Starts the closing and returns without waiting for it. It runs in two stages: closeSessionTask
// talks to the service on the pool, then finishClosingSession deals with the windows on the main
// thread.
void QuorvelClientManager::closeSession(bool endSession, bool shouldNavigateHome) {
    // Done at once on the caller's thread, before the rest of the closing is spawned.
    userSettingsCategoryProvider->resetCategory();
    platform::async::spawn(
        platform::async::ThreadPool::shared(),
        [self = shared_from_this(), endSession, shouldNavigateHome]() -> Task<void> {
            // The lambda's self keeps the object alive across this wait; closeSessionTask takes no
            // reference of its own until it posts the last stage.
            co_await self->closeSessionTask(endSession, shouldNavigateHome);
        },
        logger);
}

// Ends the session at the service only if endSession is set; the health check and the windows are
// dealt with in either case. A failing service call does not stop the closing.
Task<void> QuorvelClientManager::closeSessionTask(bool endSession, bool shouldNavigateHome) {
    // Stays empty when the session is not ended, when endpoint or token is missing, when the call
    // fails and when the answer has no URL. Empty means that no browser is opened.
    std::string redirectUrl;
    if (endSession) {
        // These must be read before resetSession below, as the request is made from the context's
        // values.
        auto apiEndpoint = currentUserContext->getApiEndpoint();
        auto csrfToken = currentUserContext->getCsrfToken();
        if (apiEndpoint && csrfToken) {
            services::EndUserSessionRequest request(*apiEndpoint, *csrfToken, currentUserContext->getCookies());
            logger.info("Call quorvelSessionService.endUserSession");
            std::exception_ptr failure;
            try {
                auto response = co_await quorvelSessionService->endUserSession(std::move(request));
                redirectUrl = response.getEndSessionModel().redirectURL.value_or("");
                logger.debug(
                    "endUserSession returned redirectUrl: " + platform::foundation::maskedUrl(redirectUrl) +
                    " after end session");
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                logger.error(
                    "quorvelSessionService.endUserSession failed: " + platform::core::describeFailure(failure));
            }
        }
        // Runs whether the service call succeeded, failed or was skipped, so the local session is
        // gone in each case.
        currentUserContext->resetSession();
    }
    healthCheckManager->stopHealthCheck();
    // The values are copied because the coroutine may have ended by the time the main thread runs
    // this.
    runOnMainThread([self = shared_from_this(), endSession, redirectUrl, shouldNavigateHome] {
        self->finishClosingSession(endSession, redirectUrl, shouldNavigateHome);
    });
}

// The last stage, on the main thread: open dialogs are closed first, then the redirect goes to the
// system browser, and the main window comes last. Problems with the redirect are only logged, so
// they do not keep the user from getting home.
void QuorvelClientManager::finishClosingSession(
    bool endSession, const std::string &redirectUrl, bool shouldNavigateHome) {
    _quorvelClientWindowManager->closeModalWindow();
    _quorvelClientWindowManager->closeSwitchUserWindow();
    if (endSession && !platform::foundation::isEmptyOrWhitesapce(redirectUrl)) {
        logger.info("Redirecting to: " + platform::foundation::maskedUrl(redirectUrl) + " after end session");
        auto url = platform::foundation::Url::parse(redirectUrl);
        if (!url) {
            logger.warning("Cannot open redirect url in system browser as it is invalid");
        } else if (!uiUtility->launchWithSystemBrowserAllowHttp(*url)) {
            logger.warning("Could not launch url: " + platform::foundation::maskedUrl(redirectUrl));
        }
    }
    if (shouldNavigateHome) {
        try {
            _quorvelClientWindowManager->showMainWindow();
        } catch (...) {
            logger.error(
                "navigation after close/end session failed: " +
                platform::core::describeFailure(std::current_exception()));
        }
    }
}

// The notification is handed to the viewer before streaming is stopped, while the viewer is still
// in use.
void QuorvelClientManager::stopStreamingWithAlert(const std::string &alertMessage, bool shouldNavigateHome) {
    logger.info("Stop streaming with alert. Message: " + alertMessage);
    currentViewer()->showInfoNotification(
        TranslationLabels::localizedString("ApplicationError", "ApplicationError"), alertMessage);
    stopStreaming(shouldNavigateHome);
}

// A failed stop is logged and not reported to the caller, who has no result to check.
void QuorvelClientManager::stopStreaming(bool shouldNavigateHome) {
    logger.info("Stop streaming");
    const auto result = tarnikViewerOrchestrator->stopStreaming(false, shouldNavigateHome);
    if (!result.success) {
        logger.error("tarnikViewerOrchestrator stopStreaming failed. error: " + result.errorMessage.value_or("(nil)"));
    }
}

void QuorvelClientManager::showSessionAboutToEndAlert(
    const std::string &title, const std::string &message, int remainingSeconds) {
    // Each call makes an item with a new random identifier, so two alerts with the same text
    // remain separate items.
    auto item = std::make_shared<viewer::ViewerInfoJobItem>(
        platform::foundation::Uuid::random().uuidString(),
        title,
        message,
        true,
        remainingSeconds,
        std::chrono::system_clock::now(),
        std::nullopt);
    currentViewer()->showSessionAlertWindow(item);
}

// Lets exceptions from the navigation through. The launch URL methods rely on this: they catch
// them and show an error page instead.
void QuorvelClientManager::navigateToPreSession(const std::string &url) {
    _quorvelClientWindowManager->navigateTo(std::string(K::NavigationRoutePreSession), {PreSessionNavParam{url}});
}

// Expects finished texts, not keys, and gives the page a way home. Unlike showErrorPage it
// navigates on the calling thread, so the caller has to be on the right one. A failure is only
// logged, as there is no further page to fall back on.
void QuorvelClientManager::navigateToErrorPage(const std::string &errorTitle, const std::string &errorDescription) {
    auto model = std::make_shared<ErrorViewModel>(errorTitle, errorDescription, ReturnAction::navigateHome);
    try {
        _quorvelClientWindowManager->navigateTo("/error-page", {ErrorPageNavParam{model}});
    } catch (...) {
        logger.error("Navigation to error page failed: " + platform::core::describeFailure(std::current_exception()));
    }
}

// The two keys belong to different tables: the title is looked up among the labels and the
// description among the error messages.
void QuorvelClientManager::showLocalizedErrorPage(const std::string &titleKey, const std::string &descriptionKey) {
    navigateToErrorPage(
        TranslationLabels::localizedString(titleKey, titleKey),
        TranslationErrorMessages::localizedString(descriptionKey, descriptionKey));
}

} // namespace app
