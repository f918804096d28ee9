#pragma once

#include "clientruntime/ClientSideRateLimiter.h"
#include "clientruntime/RetryQuota.h"
#include "clientruntime/RetryStrategyOptions.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace clientruntime {

// The retry quotas of one retry strategy, one a partition, each made on first use from the options and kept for
// the repository's life. Held by std::shared_ptr, shared by every copy of its strategy; any thread.
class RetryQuotaRepository {
public:
    explicit RetryQuotaRepository(RetryStrategyOptions options);
    RetryQuotaRepository(const RetryQuotaRepository &) = delete;
    RetryQuotaRepository &operator=(const RetryQuotaRepository &) = delete;

    [[nodiscard]] const RetryStrategyOptions &options() const { return options_; }
    [[nodiscard]] std::shared_ptr<RetryQuota> quota(const std::string &partitionID);

    // The clock of the rate limiters of quotas made from now on (the system's reference-date clock until set).
    void setRateLimiterClock(ClientSideRateLimiter::Clock clock);

private:
    const RetryStrategyOptions options_;
    std::mutex mutex_;
    ClientSideRateLimiter::Clock rateLimiterClock_ = ClientSideRateLimiter::referenceDateNow;
    std::map<std::string, std::shared_ptr<RetryQuota>, std::less<>> quotas_;
};

} // namespace clientruntime
