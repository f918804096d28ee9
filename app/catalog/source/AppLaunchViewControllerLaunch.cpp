// The launch half of the catalog page: a launch from a tile or on arrival, the on-demand polling and the hand-off
// to streaming.

#include "app/catalog/AppLaunchViewController.h"

#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/ICertificateBasedAuthManager.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/LocalizedText.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"

#include "platform/core/CallbackGuard.h"
#include "services/IQuorvelSessionService.h"
#include "services/KalvorPortalApiError.h"

#include "platform/foundation/StringExtensions.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/Spawn.h"
#include "platform/async/Timer.h"

#include <chrono>

namespace app {

using platform::async::Task;

namespace {

using localized::errorMessage;
using localized::label;

// A missing text equals no word, so a session without a status is neither ACTIVE nor CREATING.
bool equalsIgnoringCase(const std::optional<std::string> &text, std::string_view word) {
    return text && platform::foundation::equalCaseInsensitive(std::string_view(*text), word);
}

// Wall-clock time since the epoch, counted in microseconds and divided so that the fraction is
// kept: 1234567 microseconds give 1234.567.
double nowInMilliseconds() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
}

} // namespace

// One on-demand polling run: what every tick carries.
struct AppLaunchViewController::PollingRun {
    // The number of polls that may find CREATING and still go on; the next one to find it ends the
    // run.
    std::int64_t maxRetries = 0;
    services::DescribeUserSessionRequest describeUserSessionRequest;
    std::shared_ptr<platform::async::Timer> timer;
    // Kept from the first launch request, because the launch is asked for again with the same
    // values once the instance is ACTIVE.
    SessionRequestParameters parameters;
    std::optional<std::string> applicationId;
    // Set by a tick before its poll starts and cleared when the poll has ended, so polls of one
    // run don't overlap even if an answer takes longer than the interval.
    bool pollInFlight = false;
    // Never goes back to false; a new wait gets a new run.
    bool ended = false;
};

// Launches into the running session if the context has one with a status, and otherwise opens a
// new session behind the loading page. A click during a launch under way is logged and dropped.
void AppLaunchViewController::launchApplication(const services::CatalogApplicationEntity &catalogApp) {
    logger.info("appItem: " + catalogApp.appName() + " selected to be launched");
    auto context = currentUserContext();
    if (context->isAppLaunchStreamingInProgress()) {
        logger.warning(
            "Application Launch is In Progress. Failed to launch application: " + catalogApp.appName() + ".");
        return;
    }
    auto page = self();
    // Copied because the task may run after the caller's reference has ended.
    std::string name = catalogApp.appName();
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [page, context, name]() -> Task<void> {
            auto &main = platform::async::MainExecutor::shared();
            context->setApplicationClickTimeInUtc(nowInMilliseconds());
            auto session = context->userSession();
            // With a session status present, the application is launched through the client
            // manager. The page stays as it is, the launch flag isn't touched and a failure is
            // only logged.
            if (session && session->instanceStatus &&
                !platform::foundation::isEmptyOrWhitesapce(*session->instanceStatus)) {
                bool failed = false;
                try {
                    co_await page->clientManager()->launchAppAsync(name, std::nullopt);
                } catch (...) {
                    failed = true;
                }
                co_await platform::async::resumeOn(main);
                if (failed) {
                    page->logger.warning("Failed to launch application: " + name + ".");
                }
                co_return;
            }
            // Set before the first await of this path, so clicks handled while the request is
            // pending are turned away.
            context->setAppLaunchStreamingInProgress(true);
            page->showLoadingPage(label("Loading"), false, "");
            std::exception_ptr failure;
            try {
                co_await page->openUserSession(name);
            } catch (...) {
                failure = std::current_exception();
            }
            co_await platform::async::resumeOn(main);
            // Only what openUserSession() throws arrives here. A failed hand-off is dealt with
            // inside preSessionHandoff(), and failed polling inside the polling run.
            if (failure) {
                page->logger.warning("Failed to reserve session for the user.");
                context->setAppLaunchStreamingInProgress(false);
                page->hideLoadingPage();
                page->goToErrorPage(failure);
            }
        },
        logger);
}

// Asks the service for a session and either hands it off at once or starts polling while the
// instance is being created. In the second case it returns before the session is ready, so a
// normal return doesn't mean that streaming has begun. Without an application id, the request
// names no application.
Task<void> AppLaunchViewController::openUserSession(std::optional<std::string> appId) {
    auto &main = platform::async::MainExecutor::shared();
    logger.info("Launching user session");
    auto parameters = getSessionRequestParameters();
    auto answer = co_await quorvelSessionService_->launchUserSessionAsync(services::LaunchUserSessionRequest(
        parameters.apiEndpoint, parameters.csrfToken, appId, parameters.cookiesDict, true, parameters.fleetName));
    co_await platform::async::resumeOn(main);
    if (!answer.getInitSessionPolling()) {
        co_await preSessionHandoff(std::move(answer));
        co_return;
    }
    logger.info("Instance is in CREATING state.");
    initSessionPolling(answer.getUserSession(), parameters, appId);
}

void AppLaunchViewController::initSessionPolling(
    const services::UserSessionModel &sessionModel,
    const SessionRequestParameters &parameters,
    std::optional<std::string> applicationId) {
    // One run at a time: a second request leaves the current run and its counter untouched.
    if (isSessionPollingInProgress_) {
        logger.warning("Session is already in polling state. Ignoring request.");
        return;
    }
    isSessionPollingInProgress_ = true;
    showLoadingPage(
        label("AppLauncherSessionStartingMessage"),
        true,
        TranslationMessages::localizedString(
            "ReserveInstanceOnDemandExtendedReservationTimeMessage",
            "ReserveInstanceOnDemandExtendedReservationTimeMessage"));
    const auto &polling = sessionModel.onDemandPollingInformation;
    // Without advice from the service the wait is 300 seconds, polled every 15.
    std::int64_t totalWait = polling && polling->totalWaitTimeInSeconds ? *polling->totalWaitTimeInSeconds : 300;
    // Advice under a second would make a zero interval: the default applies.
    std::int64_t interval = 15;
    if (polling && polling->nextRetryIntervalInMillis && *polling->nextRetryIntervalInMillis >= 1000) {
        // Whole seconds only: advice of 2500 milliseconds gives an interval of 2 seconds.
        interval = *polling->nextRetryIntervalInMillis / 1000;
    }
    currentOnDemandPollingCount_ = 0;
    std::string sessionId;
    if (sessionModel.connectionInformation && sessionModel.connectionInformation->sessionId) {
        sessionId = *sessionModel.connectionInformation->sessionId;
    }
    auto run = std::make_shared<PollingRun>(PollingRun{
        totalWait / interval + 1,
        services::DescribeUserSessionRequest(
            sessionId, parameters.apiEndpoint, parameters.csrfToken, parameters.cookiesDict),
        nullptr,
        parameters,
        std::move(applicationId)});
    pollingRun_ = run;
    logger.info("Start On-Demand session polling.");
    std::weak_ptr<AppLaunchViewController> weak = self();
    // The run owns the timer, so the timer's callback holds the run weakly; a strong hold would
    // let the two keep each other alive.
    std::weak_ptr<PollingRun> weakRun = run;
    run->timer = platform::async::Timer::start(
        clock_,
        nullptr,
        std::chrono::seconds(interval),
        true,
        [weak, weakRun] {
            auto page = weak.lock();
            auto run = weakRun.lock();
            // A tick while a poll or the hand-off of this run is under way is skipped.
            if (!page || !run || run->ended || run->pollInFlight) {
                return;
            }
            // Set before the task is spawned, so the next tick already sees it, even if the task
            // hasn't started yet.
            run->pollInFlight = true;
            platform::async::spawn(
                platform::async::MainExecutor::shared(),
                [page, run]() -> Task<void> {
                    co_await page->sessionPolling(run);
                    run->pollInFlight = false;
                },
                page->logger);
        },
        platform::async::Timer::Lifetime::whileHeld);
}

// Makes one poll and decides by the instance's state. ACTIVE leads to a new launch request and the
// hand-off, CREATING waits for the next tick until the polls are used up, and anything else or a
// failure ends the run with the error page.
Task<void> AppLaunchViewController::sessionPolling(std::shared_ptr<PollingRun> run) {
    auto &main = platform::async::MainExecutor::shared();
    logger.info("sessionPolling callback. Current Poll number " + std::to_string(currentOnDemandPollingCount_));
    ++currentOnDemandPollingCount_;
    std::exception_ptr failure;
    try {
        auto described = co_await quorvelSessionService_->describeUserSessionAsync(run->describeUserSessionRequest);
        co_await platform::async::resumeOn(main);
        const auto &state = described.getSessionModel().instanceStatus;
        if (equalsIgnoringCase(state, "ACTIVE")) {
            logger.info("Instance's state is ACTIVE, performing PreSessionHandoff");
            const auto &p = run->parameters;
            // The first answer came while the instance was being created, so the launch is
            // requested again and this answer is the one handed off.
            auto answer = co_await quorvelSessionService_->launchUserSessionAsync(services::LaunchUserSessionRequest(
                p.apiEndpoint, p.csrfToken, run->applicationId, p.cookiesDict, true, p.fleetName));
            co_await platform::async::resumeOn(main);
            // The run ends before the hand-off: no tick polls again, none hands off twice.
            run->ended = true;
            run->timer->invalidate();
            co_await preSessionHandoff(std::move(answer));
            co_await platform::async::resumeOn(main);
            stopSessionPolling(run, false);
            co_return;
        }
        if (equalsIgnoringCase(state, "CREATING")) {
            // The counter already includes this poll. With a limit of 21, poll 21 goes on and poll
            // 22 ends the run.
            if (run->maxRetries < currentOnDemandPollingCount_) {
                logger.warning("On-Demand polling timed out. Reverting to Error Page");
                stopSessionPolling(run, true);
            } else {
                logger.info(
                    "Instance still in CREATING state, continuing to poll. Current Poll number " +
                    std::to_string(currentOnDemandPollingCount_));
            }
            co_return;
        }
        // A missing status also ends here and is logged as nil.
        logger.warning(
            "Instance not in expected state: " + (state ? *state : std::string("nil")) + ". Reverting to Error Page");
        stopSessionPolling(run, true);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await platform::async::resumeOn(main);
    logger.warning("Failed while polling session: " + platform::core::describeFailure(failure));
    stopSessionPolling(run, true);
}

// Ends a run and clears the page's polling state so that a later launch may poll again. With
// showError it also frees the launch flag and opens the error page.
void AppLaunchViewController::stopSessionPolling(const std::shared_ptr<PollingRun> &run, bool showError) {
    auto context = currentUserContext();
    hideLoadingPage();
    // After a successful hand-off the plain loading page replaces the waiting message. A failed
    // hand-off has already cleared the flag, so no loading page is put up over its error page.
    if (!showError && context->isAppLaunchStreamingInProgress()) {
        showLoadingPage(label("Loading"), false, "");
    }
    isSessionPollingInProgress_ = false;
    run->ended = true;
    if (run->timer) {
        run->timer->invalidate();
    }
    if (pollingRun_ == run) {
        // The destructor passes pollingRun_ itself, so |run| may be empty after this reset;
        // nothing below may read it.
        pollingRun_.reset();
    }
    if (showError) {
        context->setAppLaunchStreamingInProgress(false);
        navigateToErrorPage(std::make_shared<ErrorViewModel>(
            errorMessage("ReserveInstanceErrorTitleMessage"),
            errorMessage("ReserveInstanceOnDemandPollingFailureMessage"),
            ReturnAction::navigateHome));
    }
}

// Stores the answer in the user context and starts streaming, after preparing a certificate where
// the session calls for one. It handles failures of those later steps itself: it stops the viewer,
// frees the launch flag and shows the error page, then returns normally to its caller.
Task<void> AppLaunchViewController::preSessionHandoff(services::LaunchUserSessionResponse answer) {
    auto &main = platform::async::MainExecutor::shared();
    logger.trace("Initiate preSessionHandoff");
    auto context = currentUserContext();
    const services::UserSessionModel session = answer.getUserSession();
    context->openSession(
        answer.getGatewayEndpoint(),
        answer.getIsImageBuilder(),
        answer.getIsAppBlockBuilder(),
        answer.getIsOnDemand(),
        answer.getApplicationId(),
        answer.getStowaStorageAccessInformation(),
        answer.getOAuth2StorageAccessInformation(),
        answer.getReconnectEndpoint(),
        answer.getIsLifecycleHookEnabled(),
        session,
        answer.getPreSessionData(),
        answer.getExtendedConnectionEndpoints());
    std::exception_ptr failure;
    try {
        const auto &directory = session.instanceDirectoryDetails;
        // A certificate is prepared only if the directory has a status other than exactly
        // "DISABLED", the other values are present and there is a manager. Otherwise streaming
        // starts directly.
        if (directory && directory->status && *directory->status != "DISABLED" && directory->directoryZerna &&
            session.sessionEncryptionContext && certificateBasedAuthManager_) {
            // configure() comes before the warm-up and streaming after it, so a failed warm-up
            // keeps streaming from starting.
            certificateBasedAuthManager_->configure(*directory->directoryZerna, *session.sessionEncryptionContext);
            co_await certificateBasedAuthManager_->preWarmCertificate();
            co_await platform::async::resumeOn(main);
        }
        co_await clientManager()->startStreaming(answer.getApplicationId());
    } catch (...) {
        failure = std::current_exception();
    }
    co_await platform::async::resumeOn(main);
    if (!failure) {
        co_return;
    }
    logger.error("Failed to start streaming window. Stopping streaming");
    // The viewer is stopped before the error page opens; if that fails too, it is logged and the
    // user still gets to the page.
    auto stopped = clientManager()->stopViewer(false, false);
    if (!stopped.success) {
        logger.error(
            "stopStreaming failed before navigating to error page in AppLaunchViewController. error: " +
            stopped.errorMessage.value_or("(Null)"));
    }
    // A failed hand-off ends the launch: later tile clicks are taken again.
    context->setAppLaunchStreamingInProgress(false);
    std::string description;
    try {
        std::rethrow_exception(failure);
    } catch (const ApplicationError &e) {
        description = e.description();
    } catch (const services::KalvorPortalApiError &e) {
        // A portal error without a description gets a fixed text, so the error page isn't left
        // without one.
        description = e.errorDescription().value_or("Failed to fetch certificate");
    } catch (...) {
        description = errorMessage("UnexpectedErrorOccured");
    }
    navigateToErrorPage(
        std::make_shared<ErrorViewModel>(label("ApplicationError"), description, ReturnAction::navigateHome));
}

} // namespace app
