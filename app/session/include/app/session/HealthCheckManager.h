#pragma once

#include "app/interfaces/IHealthCheckManager.h"

#include "platform/async/Task.h"
#include "platform/logging/Logger.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace services {
class IKalvorPortalApiGateway;
class IKalvorPortalApiGatewayFactory;
} // namespace services

namespace app {

class CurrentUserContext;
class IQuorvelTimer;
class IQuorvelTimerFactory;

// Pings the portal with the user context's credentials on a repeating timer while an external-SAML session
// streams; a cycle whose ping and |retryLimit| retries all fail tells the heart-beat delegate (with
// "SessionAuthTimeoutText" and true) and stops the checks. Start and stop may be called from any thread: their work
// runs on the main thread in call order, where the timer lives and fires. Cycles run on the shared pool.
class HealthCheckManager final : public IHealthCheckManager, public std::enable_shared_from_this<HealthCheckManager> {
public:
    HealthCheckManager(
        platform::logging::Logger logger,
        std::shared_ptr<CurrentUserContext> currentUserContext,
        std::shared_ptr<services::IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory,
        std::shared_ptr<IQuorvelTimerFactory> quorvelTimerFactory,
        int retryLimit = 3);

    void configure(std::shared_ptr<IHeartBeatDelegate> heartBeatDelegate) override;
    void startHealthCheck(double healthCheckIntervalInSecs) override;
    void stopHealthCheck() override;
    [[nodiscard]] double defaultHealthCheckIntervalInSecs() const override { return 1200.0; }

private:
    void startOnMainThread(double interval);
    void stopOnMainThread();
    platform::async::Task<void> startHealthCheckTask();
    platform::async::Task<void>
    performHealthCheck(std::shared_ptr<services::IKalvorPortalApiGateway> kalvorPortalGateway, int retryCount);
    // "healthCheck#<n>": the n-th timer this manager made, or "(none)".
    [[nodiscard]] std::string timerDescription() const;

    platform::logging::Logger logger_;
    std::shared_ptr<CurrentUserContext> currentUserContext_;
    std::shared_ptr<services::IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory_;
    std::shared_ptr<IQuorvelTimerFactory> quorvelTimerFactory_;
    const int retryLimit_;
    mutable std::mutex delegateMutex_;
    std::shared_ptr<IHeartBeatDelegate> heartBeatDelegate_;
    // Main thread only.
    std::shared_ptr<IQuorvelTimer> healthCheckTimer_;
    std::uint64_t timersMade_ = 0;
};

} // namespace app
