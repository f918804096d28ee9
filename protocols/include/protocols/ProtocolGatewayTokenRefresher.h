#pragma once

#include "protocols/GatewayRefreshResult.h"
#include "protocols/ProtocolGatewayTokenRefreshDelegate.h"
#include "protocols/ProtocolProxyConfiguration.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/Task.h"

#include <cstdint>
#include <memory>
#include <string>

namespace protocols {

// Keeps a gateway session's token fresh while the session is connected.
class ProtocolGatewayTokenRefresher {
public:
    virtual ~ProtocolGatewayTokenRefresher() = default;

    // Whether the schedule could be started or stopped.
    virtual bool start() = 0;
    virtual bool stop() = 0;
    // Completes once the schedule that stop() ended has finished, a refresh it had in flight included; at once when
    // none runs.
    virtual platform::async::Task<void> whenStopped() { co_return; }
    // One refresh, as the schedule runs it; cancelling |token| ends a request under way.
    virtual platform::async::Task<GatewayRefreshResult>
    onRefresh(platform::async::CancellationToken token = platform::async::CancellationToken::none()) = 0;
};

// Makes the refresher of one gateway session, not yet started; null when it makes none. Throws when the values
// cannot be used.
class ProtocolGatewayTokenRefresherFactory {
public:
    virtual ~ProtocolGatewayTokenRefresherFactory() = default;

    virtual std::shared_ptr<ProtocolGatewayTokenRefresher> create(
        const std::string &host,
        std::uint16_t port,
        const std::string &sessionId,
        const std::string &initialToken,
        const std::shared_ptr<ProtocolProxyConfiguration> &proxyConfig,
        std::weak_ptr<ProtocolGatewayTokenRefreshDelegate> refreshDelegate) = 0;
};

} // namespace protocols
