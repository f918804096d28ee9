#pragma once

#include "app/interfaces/IUserpoolManager.h"

#include "services/models/UserPoolInfoEntity.h"

#include "platform/async/Clock.h"
#include "platform/async/Task.h"
#include "platform/logging/Logger.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::async {
class SerialQueue;
}
namespace services {
class IQuorvelUserpoolService;
}

namespace app {

class CurrentUserContext;
class IQuorvelTimer;
class IQuorvelTimerFactory;
class ITarnikViewerOrchestrator;

// Keeps a user-pool session's id token fresh: renews it through the user-pool service, hands it to the portal and
// sets a one-shot timer ("UserpoolRefreshTimer", on the main thread) for 300 s before the new token expires. A
// cycle makes up to three attempts 60 s apart (then a metric and a notice in the viewer); at start up to 50 cycles
// are tried. An interval under 60 s is raised to 60 s, so an early-expiring token never loops on the identity
// service. The stored values live on one serial queue, on which every cycle runs; a new start makes a pending
// timer and a cycle's late timer harmless.
class UserpoolManager final : public IUserpoolManager, public std::enable_shared_from_this<UserpoolManager> {
public:
    UserpoolManager(
        platform::logging::Logger logger,
        std::shared_ptr<services::IQuorvelUserpoolService> userpoolService,
        std::shared_ptr<IQuorvelTimerFactory> quorvelTimerFactory,
        std::shared_ptr<CurrentUserContext> currentUserContext,
        std::shared_ptr<ITarnikViewerOrchestrator> tarnikViewerOrchestrator,
        platform::async::Clock &clock = platform::async::Clock::system());

    void startUserpoolTimer(const services::UserPoolInfoEntity &userPoolInfo, const std::string &apiEndpoint) override;

    static constexpr int tokenRefreshMaxRetries = 3;
    static constexpr int timerSetupMaxRetries = 50;
    static constexpr double retryDelay = 60.0; // seconds

private:
    void stopRefresh();
    void startRefresh();
    platform::async::Task<void> setupUserpoolTimerWithRetries();
    platform::async::Task<void> refreshUserpoolCookies();
    void setRefreshTimer(double interval);
    void invalidateRefreshTimer(bool logFailure);
    platform::async::Task<void> pause();

    platform::logging::Logger logger_;
    std::shared_ptr<services::IQuorvelUserpoolService> userpoolService_;
    std::shared_ptr<IQuorvelTimerFactory> quorvelTimerFactory_;
    std::shared_ptr<CurrentUserContext> currentUserContext_;
    std::shared_ptr<ITarnikViewerOrchestrator> tarnikViewerOrchestrator_;
    platform::async::Clock &clock_;
    std::shared_ptr<platform::async::SerialQueue> queue_;
    // On queue_ only.
    std::shared_ptr<IQuorvelTimer> refreshTimer_;
    std::optional<services::UserPoolInfoEntity> userPoolInfo_;
    std::optional<std::string> apiEndpoint_;
    std::optional<std::string> ostrelCookieDomain_;
    std::uint64_t generation_ = 0; // advanced by every stop: a timer made for an earlier start is dropped
};

} // namespace app
