// QuorvelClientManager: the URLs the desktop hands over, the SAML sign-in's two legs and the in-session logon.

#include "app/session/QuorvelClientManager.h"

#include "app/core/CurrentUserContext.h"
#include "app/core/IExternalSAMLManager.h"
#include "app/core/ITarnikViewerOrchestrator.h"
#include "app/core/IUIUtility.h"
#include "app/core/MainThreadRunner.h"

#include "services/IQuorvelSessionService.h"

#include "viewer/TarnikViewer.h"

#include "common/UrlExtensions.h"

#include "platform/async/ResumeOn.h"
#include "platform/async/ThreadPool.h"
#include "platform/foundation/Url.h"

namespace app {

using platform::async::Task;
using platform::foundation::Url;

void QuorvelClientManager::launchUrlFromBrowser(const Url &url) {
    const auto decoded = quorvelSessionService->decodeBase64Url(url);
    const auto parsed = decoded ? Url::parse(*decoded) : std::nullopt;
    if (!parsed) {
        logger.error("launchUrlFromBrowser received invalid URL: " + common::maskedUrl(url.absoluteString()));
        return;
    }
    switch (quorvelSessionService->getURLType(*parsed).value_or(services::URLType::InvalidURL)) {
        case services::URLType::ValidURL:
            logger.trace("Received Valid URL");
            try {
                navigateToPreSession(*decoded);
            } catch (...) {
                logger.error("Failed to navigate to presession with authenticated url");
                showLocalizedErrorPage("NavigationError", "UnexpectedErrorOccured");
            }
            return;
        case services::URLType::InvalidURL:
            logger.trace("Received an invalid url type");
            showLocalizedErrorPage("ApplicationError", "UnexpectedErrorOccured");
            return;
        case services::URLType::EucSamlStreamingUrl:
            logger.trace("Received EUC SAML Streaming URL");
            openSamlUrl(*decoded);
            return;
        case services::URLType::SamlDomain:
            logger.trace("Received SAML Domain URL");
            navigateToPreSessionWithAuthenticatedUrl(*decoded);
            return;
    }
}

void QuorvelClientManager::openSamlUrl(const std::string &url) {
    const auto samlUrl = externalSAMLManager->createExternalSAMLSession(url);
    if (!samlUrl) {
        logger.error("Failed to generate saml state for External saml domain");
        showLocalizedErrorPage("ApplicationError", "UnexpectedErrorOccured");
        return;
    }
    const auto parsed = Url::parse(*samlUrl);
    if (!parsed || !uiUtility->launchWithSystemBrowser(*parsed)) {
        logger.warning("Could not launch url: " + common::maskedUrl(*samlUrl));
    }
}

void QuorvelClientManager::navigateToPreSessionWithAuthenticatedUrl(const std::string &url) {
    const auto authenticated = externalSAMLManager->authenticateRedirectedSAMLRequest(url);
    if (!authenticated) {
        logger.error("Failed to authenticate SAML redirect");
        showLocalizedErrorPage("ApplicationError", "UnexpectedErrorOccured");
        return;
    }
    try {
        navigateToPreSession(*authenticated);
    } catch (...) {
        logger.error("Failed to navigate to presession with authenticated url");
        showLocalizedErrorPage("NavigationError", "UnexpectedErrorOccured");
        return;
    }
    logger.info("Setting the external SAML session to true.");
    currentUserContext->setExternalSamlSession(true);
    externalSAMLManager->destroySession();
}

bool QuorvelClientManager::isBuilderSession() {
    return currentUserContext->isBuilderSession();
}

Task<std::optional<platform::datachannel::LogonMessage>>
QuorvelClientManager::sendLogonRequestAsync(std::string username, std::string password, std::string transitionMessage) {
    auto self = shared_from_this();
    co_await platform::async::resumeOn(platform::async::ThreadPool::shared());
    auto tarnikViewer = currentViewer();
    runOnMainThread(
        [tarnikViewer, transitionMessage] { tarnikViewer->showTransitionMessage(true, transitionMessage, true); });
    co_return co_await tarnikViewerOrchestrator->logonRequestAsync(std::move(username), std::move(password));
}

} // namespace app
