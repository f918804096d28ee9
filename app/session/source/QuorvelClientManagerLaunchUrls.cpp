// QuorvelClientManager: the URLs the desktop hands over, the SAML sign-in's two legs and the in-session logon.

#include "app/session/QuorvelClientManager.h"

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IExternalSAMLManager.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/LocalizedText.h"
#include "app/interfaces/MainThreadRunner.h"

#include "services/IQuorvelSessionService.h"

#include "viewer/TarnikViewer.h"

#include "platform/foundation/UrlExtensions.h"

#include "platform/async/ResumeOn.h"
#include "platform/async/ThreadPool.h"
#include "platform/foundation/Url.h"

namespace app {

using platform::async::Task;
using platform::foundation::Url;

namespace {

// An address as the error page may show it: masked as in the log, and short enough for a line or two.
std::string shownAddress(const std::string &text) {
    // Counted in bytes, not characters. A text of exactly 100 bytes is shown whole, and the
    // ellipsis of a shortened one comes on top of the limit.
    constexpr std::size_t longest = 100;
    // Masking comes before the cut, so the limit applies to the masked form and the cut never
    // works on the raw address.
    std::string shown = platform::foundation::maskedUrl(text);
    if (shown.size() > longest) {
        std::size_t cut = longest;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) {
            // Steps back over continuation bytes until the cut stands at the start of a character.
            // If a three-byte character starts at byte 99, byte 100 is a continuation byte, cut
            // becomes 99, and the whole character is left out.
            --cut;
        }
        shown = shown.substr(0, cut) + "\u2026";
    }
    return shown;
}

} // namespace

// Takes keys for title and reason and builds one description: the general refusal, the reason, and
// the shortened address in brackets. Without an address the brackets are left out too, which the
// callers use when the URL is too long or yields no address.
void QuorvelClientManager::refuseLaunchUrl(
    const std::string &titleKey, const std::string &reasonKey, const std::optional<std::string> &address) {
    std::string description = localized::errorMessage("LaunchUrlRefused") + " " + localized::errorMessage(reasonKey);
    if (address) {
        description += " (" + shownAddress(*address) + ")";
    }
    navigateToErrorPage(localized::label(titleKey), description);
}

void QuorvelClientManager::launchUrlFromBrowser(const Url &url) {
    if (showLaunchUrl(url)) {
        // The page it opened comes to the front with the main window, also from behind a session's window: the
        // desktop handed it over to be seen.
        _quorvelClientWindowManager->activateMainWindow();
    }
}

// Returns whether the main window has a page to show. Refusals count as well, since they open the
// error page; false is the answer when the sign-in goes on in the system browser, so that the main
// window is not brought in front of it.
bool QuorvelClientManager::showLaunchUrl(const Url &url) {
    // A ceiling for what comes from outside: a portal's or a sign-in's address is a few kilobytes at most.
    if (url.absoluteString().size() > maximumLaunchUrlLength) {
        logger.error(
            "launchUrlFromBrowser received a URL of " + std::to_string(url.absoluteString().size()) +
            " characters, more than " + std::to_string(maximumLaunchUrlLength));
        refuseLaunchUrl("ValidationError", "LaunchUrlTooLong", std::nullopt);
        return true;
    }
    const auto decoded = quorvelSessionService->decodeBase64Url(url);
    // There are two steps that can fail, and the page tells them apart: text that was decoded but
    // does not parse is not an address, while a link that gave no text is not readable.
    const auto parsed = decoded ? Url::parse(*decoded) : std::nullopt;
    if (!parsed) {
        logger.error(
            "launchUrlFromBrowser received invalid URL: " + platform::foundation::maskedUrl(url.absoluteString()));
        // Said on the page too: a link that does nothing looks like a client that does nothing.
        refuseLaunchUrl("ValidationError", decoded ? "LaunchUrlNotAnAddress" : "LaunchUrlNotReadable", std::nullopt);
        return true;
    }
    // A URL whose type cannot be told is treated like one of the invalid type and refused.
    switch (quorvelSessionService->getURLType(*parsed).value_or(services::URLType::InvalidURL)) {
        case services::URLType::ValidURL:
            logger.trace("Received Valid URL");
            // navigateToPreSession lets exceptions through, so they are caught here and turned
            // into an error page.
            try {
                navigateToPreSession(*decoded);
            } catch (...) {
                logger.error("Failed to navigate to presession with authenticated url");
                showLocalizedErrorPage("NavigationError", "UnexpectedErrorOccured");
            }
            return true;
        case services::URLType::InvalidURL:
            logger.trace("Received an invalid url type");
            refuseLaunchUrl("ApplicationError", "LaunchUrlNotAPortal", *decoded);
            return true;
        case services::URLType::EucSamlStreamingUrl:
            logger.trace("Received EUC SAML Streaming URL");
            // The result is turned round: openSamlUrl gives true when the sign-in has moved on to
            // the browser, and false when it has put up a refusal that the main window must show.
            return !openSamlUrl(*decoded);
        case services::URLType::SamlDomain:
            logger.trace("Received SAML Domain URL");
            navigateToPreSessionWithAuthenticatedUrl(*decoded);
            return true;
    }
    return false;
}

// First leg of the SAML sign-in: makes a session for the received address and sends the user to
// the URL that comes back. False means that no session was made and the refusal page is already
// open.
bool QuorvelClientManager::openSamlUrl(const std::string &url) {
    const auto samlUrl = externalSAMLManager->createExternalSAMLSession(url);
    if (!samlUrl) {
        logger.error("Failed to generate saml state for External saml domain");
        refuseLaunchUrl("ApplicationError", "LaunchUrlSignInWithoutSession", url);
        return false;
    }
    const auto parsed = Url::parse(*samlUrl);
    if (!parsed || !uiUtility->launchWithSystemBrowser(*parsed)) {
        logger.warning("Could not launch url: " + platform::foundation::maskedUrl(*samlUrl));
    }
    return true;
}

// Second leg of the SAML sign-in: the redirect is authenticated, and the address gained from it
// opens the pre-session page.
void QuorvelClientManager::navigateToPreSessionWithAuthenticatedUrl(const std::string &url) {
    const auto authenticated = externalSAMLManager->authenticateRedirectedSAMLRequest(url);
    if (!authenticated) {
        logger.error("Failed to authenticate SAML redirect");
        refuseLaunchUrl("ApplicationError", "LaunchUrlSignInNotStarted", url);
        return;
    }
    try {
        navigateToPreSession(*authenticated);
    } catch (...) {
        logger.error("Failed to navigate to presession with authenticated url");
        showLocalizedErrorPage("NavigationError", "UnexpectedErrorOccured");
        return;
    }
    // Reached only after the navigation went through. The context is marked and the SAML session
    // given up last, so a failure above changes neither.
    logger.info("Setting the external SAML session to true.");
    currentUserContext->setExternalSamlSession(true);
    externalSAMLManager->destroySession();
}

bool QuorvelClientManager::isBuilderSession() {
    return currentUserContext->isBuilderSession();
}

// The strings are taken by value because the coroutine goes on using them after it has been
// suspended, when a caller's references might be gone.
Task<std::optional<platform::datachannel::LogonMessage>>
QuorvelClientManager::sendLogonRequestAsync(std::string username, std::string password, std::string transitionMessage) {
    // Taken before the first suspension, so that the object lives until the logon request has been
    // answered.
    auto self = shared_from_this();
    co_await platform::async::resumeOn(platform::async::ThreadPool::shared());
    auto tarnikViewer = currentViewer();
    // The coroutine is on the pool by now, so the viewer's message is posted to the main thread,
    // with a copy of the text that does not depend on this frame.
    runOnMainThread(
        [tarnikViewer, transitionMessage] { tarnikViewer->showTransitionMessage(true, transitionMessage, true); });
    co_return co_await tarnikViewerOrchestrator->logonRequestAsync(std::move(username), std::move(password));
}

} // namespace app
