// The portal bridge's three callbacks of the portal page.
#include "app/signin/PreSessionViewController.h"

#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/windows/INavigationController.h"
#include "app/windows/INavigationWindowController.h"

#include "app/signin/webview/CustomWKWebView.h"
#include "platform/foundation/StringExtensions.h"
#include "platform/foundation/UrlExtensions.h"

#include "services/IQuorvelEndpointParser.h"
#include "services/IQuorvelSessionService.h"
#include "services/IQuorvelSettingsService.h"
#include "services/QuorvelEndpointParserError.h"
#include "services/models/StartCatalogRequestEntity.h"
#include "services/models/StartStreamingRequestEntity.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/Spawn.h"
#include "platform/foundation/Url.h"

namespace app {

using platform::foundation::Url;

namespace {

// An endpoint that does not parse gives nullopt, the same result as an address without a host.
std::optional<std::string> hostOf(const std::string &endpoint) {
    auto url = Url::parse(endpoint);
    return url ? url->host() : std::nullopt;
}

} // namespace

// Rethrows the stored exception so that the catch clauses can sort it by type. An
// ApplicationError's own description is shown to the user; every other failure is logged in detail
// but shown as the general message. The parser error has its own clause ahead of std::exception,
// so its masked text is used and not what().
void PreSessionViewController::handleStartFailure(std::string_view operation, std::exception_ptr error) {
    std::string description;
    try {
        std::rethrow_exception(error);
    } catch (const ApplicationError &failure) {
        logger.error(std::string(operation) + " failed: " + failure.description());
        showError("ValidationError", failure.description());
        return;
    } catch (const services::QuorvelEndpointParserError &failure) {
        // The endpoints' queries carry the session's token.
        description = failure.maskedDescription();
    } catch (const std::exception &failure) {
        description = failure.what();
    } catch (...) {
        description = "unknown error";
    }
    logger.error(std::string(operation) + " failed: " + description);
    showError(
        "ValidationError",
        TranslationErrorMessages::localizedString("UnexpectedErrorOccured", "UnexpectedErrorOccured"));
}

// Fetches the web view's cookies for the API endpoint's host, configures the user context with
// them and moves on to the launcher. The work runs as a coroutine on the main executor, and an
// exception from any of its steps ends in handleStartFailure.
void PreSessionViewController::onStartCatalog(const services::StartCatalogRequestEntity &startCatalogRequest) {
    logger.trace(
        [&] { return "PreSession onStartCatalog called (startCatalogRequest: " + startCatalogRequest.description(); });
    // Set before the asynchronous work begins: waitForPortalCallback and kalvorJsTimerCallback
    // read this flag, and a slow cookie fetch must not be reported as a portal that never
    // answered.
    kalvorJsCallbackOccured_ = true;
    if (!startCatalogRequest.ApiEndpoint) {
        logger.error("ApiEndpoint is null");
        return;
    }
    // The coroutine goes on after this method has returned, so it holds the page by shared pointer
    // and its own copy of the request.
    auto page = self();
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [page, request = startCatalogRequest]() -> platform::async::Task<void> {
            try {
                auto cookies = co_await page->outlets_.webView->getCookiesAsync(hostOf(*request.ApiEndpoint));
                page->currentUserContext()->configure(request, cookies);
                page->windowController()->navigator()->navigateTo(std::string(K::NavigationRouteAppLauncher), {});
                // Saved last, so a failed configure or navigation leaves the stored region as it
                // was.
                if (request.Region) {
                    page->logger.info("Setting last Accessed Region as: " + *request.Region);
                    page->settingsService_->setLastAccessedRegion(*request.Region);
                }
            } catch (...) {
                page->handleStartFailure("onStartCatalog", std::current_exception());
            }
        },
        logger);
}

// Collects cookies, reachable endpoints and the gateway's session data, configures the user
// context with all of them and then starts the stream. A gateway address that does not parse is
// tolerated while at least one endpoint is reachable: with two endpoints the stream starts from
// the fallback data, with none the parse error goes to handleStartFailure.
void PreSessionViewController::onStartStreaming(const services::StartStreamingRequestEntity &startStreamingRequest) {
    logger.trace([&] {
        return "PreSession onStartStreaming called (startStreamingRequest: " + startStreamingRequest.description();
    });
    kalvorJsCallbackOccured_ = true;
    if (!startStreamingRequest.ApiEndpoint) {
        logger.error("ApiEndpoint is null");
        return;
    }
    auto page = self();
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [page, request = startStreamingRequest]() -> platform::async::Task<void> {
            try {
                auto cookies = co_await page->outlets_.webView->getCookiesAsync(hostOf(*request.ApiEndpoint));
                // A request that names no transport is treated as TCP, in the fallback as well as
                // in the parsing below.
                auto transport = request.TransportType.value_or(services::TransportType::TCP);
                // Built from the request alone, before parsing is tried, because the endpoint
                // search already needs the session ID. Only the transport and the ID are filled
                // in; the other fields keep their defaults.
                services::PreSessionData fallback;
                fallback.transport = transport;
                fallback.sessionID = request.SessionId.value_or(std::string());
                auto endpoints = co_await page->quorvelSessionService_->getReachableConnectionEndpoints(
                    request.ExtendedMivoEndpoints.value_or(std::vector<services::ExtendedMivoEndpointModel>{}),
                    fallback.sessionID,
                    fallback.authToken);
                services::PreSessionData preSessionData;
                // Only the two error types caught here can lead to the fallback; any other
                // exception goes straight to the outer catch.
                try {
                    preSessionData = page->quorvelEndpointParser_->parsePreSessionData(
                        request.GatewayEndpoint.value_or(std::string()),
                        transport,
                        request.QuicEndpoint.value_or(std::string()));
                } catch (const services::QuorvelEndpointParserError &error) {
                    // The endpoints' queries carry the session's token.
                    page->logger.warning(
                        "failed to parse gatewayEndpoint in onStartStreaming. Error: " + error.maskedDescription());
                    if (endpoints.empty()) {
                        // Passes the same exception on to the outer catch, as there is neither
                        // gateway data nor a reachable endpoint left to use.
                        throw;
                    }
                    preSessionData = fallback;
                } catch (const platform::foundation::Error &error) {
                    page->logger.warning(
                        "failed to parse gatewayEndpoint in onStartStreaming. Error: " + error.description());
                    if (endpoints.empty()) {
                        throw;
                    }
                    preSessionData = fallback;
                }
                // The context has to hold this request's data before startStreaming is called,
                // which is itself given only the application ID.
                page->currentUserContext()->configure(request, preSessionData, endpoints, cookies);
                // Awaited, so that a failed start reaches the catch below and the region is not
                // saved for it.
                co_await page->clientManager()->startStreaming(request.ApplicationId);
                if (request.Region) {
                    page->logger.info("Setting last Accessed Region as: " + *request.Region);
                    page->settingsService_->setLastAccessedRegion(*request.Region);
                }
            } catch (...) {
                page->handleStartFailure("onStartStreaming", std::current_exception());
            }
        },
        logger);
}

// Opens the given address in the system browser, if there is one, and then goes home. The browser
// step is optional: a blank address skips it, and an invalid or unlaunchable one is only logged,
// so the navigation is attempted in each case.
void PreSessionViewController::onRedirectToHome(const std::string &redirectUrl) {
    logger.trace([&] {
        return "PreSession onRedirectToHome called (redirectUrl: " + platform::foundation::maskedUrl(redirectUrl);
    });
    if (!platform::foundation::isEmptyOrWhitesapce(redirectUrl)) {
        auto url = Url::parse(redirectUrl);
        if (!url) {
            logger.warning("Cannot open redirect url in system browser as it is invalid");
        } else {
            logger.debug("Open system browser with redirect url before navigating to home");
            if (!uiUtility() || !uiUtility()->launchWithSystemBrowser(*url)) {
                logger.warning("Could not launch url: " + platform::foundation::maskedUrl(redirectUrl));
            }
        }
    }
    try {
        // Runs directly in the bridge's call, not in a coroutine, so its exceptions are handled
        // here and not by handleStartFailure.
        windowController()->navigator()->navigateHome();
    } catch (const std::exception &error) {
        logger.error(std::string("onRedirectToHome failed: ") + error.what());
        showError(
            "ValidationError",
            TranslationErrorMessages::localizedString("UnexpectedErrorOccured", "UnexpectedErrorOccured"));
    }
}

} // namespace app
