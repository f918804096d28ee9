#pragma once

#include "clientruntime/RetryErrorInfo.h"
#include "clientruntime/RetryToken.h"

#include "platform/async/Task.h"

#include <memory>
#include <string>

namespace clientruntime {

// What the orchestrator asks of a retry strategy: a token for a call and its partition before the first attempt, a
// decision before each retry (which returns only once the retry may start, after the strategy's wait), and a report
// of success. A strategy is given back only tokens it handed out. The tasks hold what they need, so they may outlive
// the strategy value they came from. Any thread.
class RetryStrategy {
public:
    virtual ~RetryStrategy() = default;

    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<RetryToken>>
    acquireInitialRetryToken(std::string tokenScope) = 0;
    // Throws when no retry may start: the orchestrator then keeps the failed attempt's error.
    [[nodiscard]] virtual platform::async::Task<void>
    refreshRetryTokenForRetry(std::shared_ptr<RetryToken> tokenToRenew, RetryErrorInfo errorInfo) = 0;
    // Never fails.
    [[nodiscard]] virtual platform::async::Task<void> recordSuccess(std::shared_ptr<RetryToken> token) = 0;
};

} // namespace clientruntime
