/*
 * Pings the portal from a timer and has the stream stopped once a ping and its retries have
 * failed. The timer and its counter belong to the main thread, so the start and stop calls hop
 * there first, while each tick spawns its network work on the thread pool. That work hops back to
 * the main thread to stop the timer or alert the delegate. The delegate is shared between threads
 * and has its own mutex; set it with configure before starting, because without one a failure only
 * stops the timer.
 */
#include "app/session/HealthCheckManager.h"

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IHeartBeatDelegate.h"
#include "app/interfaces/IQuorvelTimerFactory.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/interfaces/QuorvelTimerFactory.h"
#include "app/interfaces/TranslationLabels.h"

#include "services/IKalvorPortalApiGateway.h"
#include "services/IKalvorPortalApiGatewayFactory.h"
#include "services/models/GatewaySettingsEntity.h"

#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"

namespace app {

using platform::async::Task;

HealthCheckManager::HealthCheckManager(
    platform::logging::Logger logger,
    std::shared_ptr<CurrentUserContext> currentUserContext,
    std::shared_ptr<services::IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory,
    std::shared_ptr<IQuorvelTimerFactory> quorvelTimerFactory,
    int retryLimit)
    : logger_(std::move(logger)), currentUserContext_(std::move(currentUserContext)),
      kalvorPortalGatewayFactory_(std::move(kalvorPortalGatewayFactory)),
      quorvelTimerFactory_(std::move(quorvelTimerFactory)), retryLimit_(retryLimit) {}

void HealthCheckManager::configure(std::shared_ptr<IHeartBeatDelegate> heartBeatDelegate) {
    std::lock_guard lock(delegateMutex_);
    heartBeatDelegate_ = std::move(heartBeatDelegate);
}

void HealthCheckManager::startHealthCheck(double healthCheckIntervalInSecs) {
    runOnMainThread(
        [self = shared_from_this(), healthCheckIntervalInSecs] { self->startOnMainThread(healthCheckIntervalInSecs); });
}

void HealthCheckManager::stopHealthCheck() {
    runOnMainThread([self = shared_from_this()] { self->stopOnMainThread(); });
}

// Reads the timer and the counter without a lock, so call it on the main thread only. The number
// is that of the newest timer; once the timer is stopped the text is "(none)".
std::string HealthCheckManager::timerDescription() const {
    return healthCheckTimer_ ? "healthCheck#" + std::to_string(timersMade_) : std::string("(none)");
}

void HealthCheckManager::startOnMainThread(double interval) {
    // Starting twice replaces the timer instead of adding a second one, so a new interval takes
    // effect with this call.
    if (healthCheckTimer_) {
        QLOG_INFO(
            logger_,
            "Health Check timer " + timerDescription() +
                " already exists. Stopping the timer before creating new timer.");
        stopOnMainThread();
    }
    // The manager owns the timer and the timer owns this callback, so a strong pointer here would
    // form a cycle and neither would be freed.
    std::weak_ptr<HealthCheckManager> weak = weak_from_this();
    healthCheckTimer_ = quorvelTimerFactory_->scheduledTimer(
        "healthCheck", interval, true, [weak](const std::shared_ptr<IQuorvelTimer> &) {
            if (auto self = weak.lock()) {
                platform::async::spawn(
                    platform::async::ThreadPool::shared(),
                    [self]() -> Task<void> { co_await self->startHealthCheckTask(); },
                    self->logger_);
            }
        });
    // Counted before the log line so that the text names the new timer: the first one is logged as
    // "healthCheck#1".
    ++timersMade_;
    QLOG_INFO(
        logger_,
        "New health check timer " + timerDescription() + " started with " +
            QuorvelTimerFactory::intervalText(interval) + " seconds interval.");
}

// Does nothing without a timer, so repeated stops are harmless. The log line comes before the
// reset because timerDescription needs the timer still in place.
void HealthCheckManager::stopOnMainThread() {
    if (!healthCheckTimer_) {
        return;
    }
    QLOG_INFO(logger_, "Stopping health check timer " + timerDescription() + ".");
    (void)healthCheckTimer_->invalidate();
    healthCheckTimer_.reset();
}

Task<void> HealthCheckManager::startHealthCheckTask() {
    // Endpoint, token and cookies are read anew at each tick, so a check uses the values current
    // at that moment. If the endpoint or token is missing, the timer stops without alerting the
    // delegate, and checks resume only with another startHealthCheck.
    auto apiEndpoint = currentUserContext_->getApiEndpoint();
    auto csrfToken = currentUserContext_->getCsrfToken();
    if (!apiEndpoint || !csrfToken) {
        runOnMainThread([self = shared_from_this()] {
            QLOG_INFO(
                self->logger_,
                "No API Endpoint or CSRF Token available in current user context, cleaning Health Check timer " +
                    self->timerDescription() + ".");
            self->stopOnMainThread();
        });
        co_return;
    }
    auto gateway = kalvorPortalGatewayFactory_->create(
        services::GatewaySettingsEntity(*apiEndpoint, *csrfToken, currentUserContext_->getCookies()));
    co_await performHealthCheck(std::move(gateway), retryLimit_);
}

// retryCount is the number of pings allowed after the first one. With 2, the loop pings, logs "2
// attempts left", pings, logs "1 attempts left", pings a third time and gives up. Zero or less
// means a single ping, and one success ends the check.
Task<void> HealthCheckManager::performHealthCheck(
    std::shared_ptr<services::IKalvorPortalApiGateway> kalvorPortalGateway, int retryCount) {
    for (;;) {
        services::PortalPingResult result = co_await kalvorPortalGateway->pingAsync({});
        if (result.success) {
            QLOG_INFO(logger_, "Health check successful");
            co_return;
        }
        QLOG_ERROR(logger_, "KalvorPortal ping failed: " + result.errorMessage.value_or("nil"));
        if (retryCount <= 0) {
            break;
        }
        QLOG_INFO(logger_, "Retrying health check (" + std::to_string(retryCount) + " attempts left)");
        --retryCount;
    }
    std::shared_ptr<IHeartBeatDelegate> delegate;
    {
        // The pointer is copied under the lock and used after it is released, so the delegate can
        // call configure without deadlocking.
        std::lock_guard lock(delegateMutex_);
        delegate = heartBeatDelegate_;
    }
    runOnMainThread([self = shared_from_this(), delegate] {
        QLOG_ERROR(
            self->logger_,
            "Health check failed after " + std::to_string(self->retryLimit_) +
                " attempts, disconnecting user stopping timer " + self->timerDescription() + ".");
        if (delegate) {
            delegate->stopStreamingWithAlert(
                TranslationLabels::localizedString("SessionAuthTimeoutText", "SessionAuthTimeoutText"), true);
        }
        // Comes last so that the log line above can still name the timer. If the delegate's own
        // shutdown has already stopped it, this call returns at once.
        self->stopOnMainThread();
    });
}

} // namespace app
