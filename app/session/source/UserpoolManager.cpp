#include "app/session/UserpoolManager.h"

#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IQuorvelTimerFactory.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/interfaces/QuorvelTimerFactory.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/session/DomainError.h"

#include "platform/core/CallbackGuard.h"
#include "services/IQuorvelUserpoolService.h"
#include "services/MetricNames.h"
#include "services/metrics/Metrics.h"

#include "viewer/TarnikViewer.h"

#include "platform/async/CancellationError.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/SerialQueue.h"
#include "platform/async/Sleep.h"
#include "platform/async/Spawn.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Url.h"

#include <chrono>
#include <exception>

namespace app {

namespace {

using platform::async::Task;

ApplicationError missing(const char *name) {
    return ApplicationError::validation(TranslationErrorMessages::UnexpectedValidationErrorOccured, name);
}

void emitRefreshFailed() {
    services::Metrics::emitCount(std::string(services::MetricNames::UserpoolRefreshTokenFailedMetric), 1.0, {});
}

} // namespace

UserpoolManager::UserpoolManager(
    platform::logging::Logger logger,
    std::shared_ptr<services::IQuorvelUserpoolService> userpoolService,
    std::shared_ptr<IQuorvelTimerFactory> quorvelTimerFactory,
    std::shared_ptr<CurrentUserContext> currentUserContext,
    std::shared_ptr<ITarnikViewerOrchestrator> tarnikViewerOrchestrator,
    platform::async::Clock &clock)
    : logger_(std::move(logger)), userpoolService_(std::move(userpoolService)),
      quorvelTimerFactory_(std::move(quorvelTimerFactory)), currentUserContext_(std::move(currentUserContext)),
      tarnikViewerOrchestrator_(std::move(tarnikViewerOrchestrator)), clock_(clock),
      queue_(platform::async::SerialQueue::create("UserpoolManager")) {}

void UserpoolManager::startUserpoolTimer(
    const services::UserPoolInfoEntity &userPoolInfo, const std::string &apiEndpoint) {
    queue_->post([self = shared_from_this(), userPoolInfo, apiEndpoint] {
        self->stopRefresh();
        self->userPoolInfo_ = userPoolInfo;
        self->apiEndpoint_ = apiEndpoint;
        if (auto url = platform::foundation::Url::parse(apiEndpoint); url && url->host() && !url->host()->empty()) {
            self->ostrelCookieDomain_ = *url->host();
        }
        self->startRefresh();
    });
}

void UserpoolManager::stopRefresh() {
    QLOG_DEBUG(logger_, "Stopping userpool refresh timer");
    if (refreshTimer_) {
        auto timer = refreshTimer_;
        // Invalidated on the main thread, where it was scheduled.
        runOnMainThread([timer] { (void)timer->invalidate(); });
    }
    refreshTimer_.reset();
    userPoolInfo_.reset();
    apiEndpoint_.reset();
    ostrelCookieDomain_.reset();
    ++generation_;
}

void UserpoolManager::startRefresh() {
    if (!currentUserContext_->isUserpoolSession()) {
        QLOG_WARNING(logger_, "Session is not userpool. Not starting refresh");
        return;
    }
    QLOG_INFO(logger_, "Starting userpool refresh timer");
    auto self = shared_from_this();
    platform::async::spawn(
        *queue_, [self]() -> Task<void> { co_await self->setupUserpoolTimerWithRetries(); }, logger_);
}

Task<void> UserpoolManager::pause() {
    try {
        co_await platform::async::sleepFor(
            clock_,
            std::chrono::duration_cast<platform::async::Clock::Duration>(std::chrono::duration<double>(retryDelay)));
    } catch (const platform::async::CancellationError &) {
        // A cancelled pause only ends early.
    }
    co_await platform::async::resumeOn(*queue_);
}

Task<void> UserpoolManager::setupUserpoolTimerWithRetries() {
    for (int attempt = 0;; ++attempt) {
        std::exception_ptr failure;
        bool validation = false;
        try {
            co_await refreshUserpoolCookies();
            co_return;
        } catch (const ApplicationError &) {
            validation = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (validation) {
            break;
        }
        QLOG_WARNING(logger_, "Failed to setup userpool timer, retrying: " + platform::core::describeFailure(failure));
        if (attempt >= timerSetupMaxRetries - 1) {
            break;
        }
        co_await pause();
    }
    QLOG_ERROR(logger_, "Failed to set up userpool refresh timer after retries");
    emitRefreshFailed();
}

void UserpoolManager::invalidateRefreshTimer(bool logFailure) {
    if (!refreshTimer_) {
        return;
    }
    auto timer = refreshTimer_;
    auto logger = logger_;
    runOnMainThread([timer, logger, logFailure] {
        if (!timer->invalidate() && logFailure) {
            QLOG_ERROR(logger, "Failed to invalidate refresh timer");
        }
    });
}

Task<void> UserpoolManager::refreshUserpoolCookies() {
    co_await platform::async::resumeOn(*queue_);
    QLOG_INFO(logger_, "Refreshing userpool cookies");
    if (!userPoolInfo_) {
        throw missing("userPoolInfo");
    }
    if (!ostrelCookieDomain_) {
        throw missing("domain");
    }
    auto apiEndpoint = currentUserContext_->getApiEndpoint();
    if (!apiEndpoint) {
        throw missing("apiEndpoint");
    }
    auto region = currentUserContext_->region();
    if (!region) {
        throw missing("region");
    }
    auto csrfToken = currentUserContext_->getCsrfToken();
    if (!csrfToken) {
        throw missing("csrfToken");
    }
    services::UserPoolInfoEntity userPoolInfo = *userPoolInfo_;
    for (int attempt = 0;; ++attempt) {
        std::exception_ptr failure;
        try {
            auto answer = co_await userpoolService_->refreshToken(userPoolInfo, *region);
            co_await platform::async::resumeOn(*queue_);
            if (!answer || !answer->authenticationResult || !answer->authenticationResult->idToken) {
                throw DomainError("idToken not found", -1);
            }
            std::string idToken = *answer->authenticationResult->idToken;
            double interval = userpoolService_->getTokenRefreshTime(idToken);
            co_await userpoolService_->updateCookies(
                idToken, *apiEndpoint, *csrfToken, currentUserContext_->getCookies());
            co_await platform::async::resumeOn(*queue_);
            setRefreshTimer(interval);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        co_await platform::async::resumeOn(*queue_);
        invalidateRefreshTimer(true);
        QLOG_WARNING(
            logger_,
            "Caught exception while refreshing userpool token cookies. Retrying: " +
                platform::core::describeFailure(failure));
        if (attempt >= tokenRefreshMaxRetries - 1) {
            emitRefreshFailed();
            QLOG_ERROR(logger_, "Failed to refresh userpool tokens. Showing error dialog");
            if (tarnikViewerOrchestrator_) {
                if (auto viewer = tarnikViewerOrchestrator_->tarnikViewer()) {
                    viewer->showInfoNotification(
                        TranslationLabels::localizedString(
                            "UserpoolRefreshFailedAlertTitle", "UserpoolRefreshFailedAlertTitle"),
                        TranslationMessages::localizedString(
                            "UserpoolRefreshTokenFailedMessage", "UserpoolRefreshTokenFailedMessage"));
                }
            }
            throw DomainError("Userpool refresh token cookies failed", 0);
        }
        co_await pause();
    }
}

void UserpoolManager::setRefreshTimer(double interval) {
    double seconds = interval / 1000.0;
    if (!(seconds >= retryDelay)) {
        // A token expiring within 360 s (or an interval that is no number) would renew again at once.
        seconds = retryDelay;
    }
    auto refreshAt = std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                            std::chrono::duration<double>(seconds));
    QLOG_INFO(
        logger_,
        "Setting userpool refresh timer with interval " + QuorvelTimerFactory::intervalText(seconds) +
            " seconds. Will refresh at " +
            platform::foundation::DateFormatter::iso8601(platform::foundation::DateFormatter::Precision::seconds)
                .string(refreshAt));
    invalidateRefreshTimer(true);
    refreshTimer_.reset();
    std::uint64_t generation = generation_;
    std::weak_ptr<UserpoolManager> weak = weak_from_this();
    runOnMainThread([weak, seconds, generation] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto logger = self->logger_;
        auto timer = self->quorvelTimerFactory_->scheduledTimer(
            "UserpoolRefreshTimer", seconds, false, [weak, logger](const std::shared_ptr<IQuorvelTimer> &) {
                auto owner = weak.lock();
                if (!owner) {
                    QLOG_WARNING(logger, "Userpool refresh failed due to self missing");
                    return;
                }
                platform::async::spawn(*owner->queue_, [owner]() -> Task<void> {
                    try {
                        co_await owner->refreshUserpoolCookies();
                    } catch (...) {
                        QLOG_ERROR(
                            owner->logger_,
                            "Failed to refresh userpool after all retries: " +
                                platform::core::describeFailure(std::current_exception()));
                    }
                });
            });
        self->queue_->post([self, timer, generation] {
            if (generation != self->generation_) {
                // A new start came meanwhile: this timer belongs to the values it replaced.
                runOnMainThread([timer] { (void)timer->invalidate(); });
                return;
            }
            self->refreshTimer_ = timer;
        });
    });
}

} // namespace app
