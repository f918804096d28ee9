#pragma once

#include "clientruntime/ClientSideRateLimiter.h"
#include "clientruntime/RetryStrategyOptions.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace clientruntime {

// The retry capacity of one partition: each retry takes its cost, each successful call gives some back. In the
// adaptive mode it also holds the partition's rate limiter. Each check-and-update of the capacity is one step under
// the quota's mutex. Held by std::shared_ptr; any thread.
class RetryQuota {
public:
    // The capacity starts at |availableCapacity| and never goes above the larger of the two capacities. The rate
    // limiter (adaptive mode only) reads |rateLimiterClock|.
    RetryQuota(
        std::int64_t availableCapacity,
        std::int64_t maxCapacity,
        RetryStrategyOptions::RateLimitingMode rateLimitingMode,
        ClientSideRateLimiter::Clock rateLimiterClock = ClientSideRateLimiter::referenceDateNow);
    RetryQuota(const RetryQuota &) = delete;
    RetryQuota &operator=(const RetryQuota &) = delete;

    // The cost of a retry (10 after a time-out, 5 otherwise), taken when the capacity holds it; none, and nothing
    // taken, when it does not.
    [[nodiscard]] std::optional<std::int64_t> takeRetryCost(bool isTimeout);
    // Gives back |capacityAmount| (1 when the call made no retry), up to the maximum.
    void returnCapacity(std::optional<std::int64_t> capacityAmount);

    [[nodiscard]] std::int64_t availableCapacity() const;
    [[nodiscard]] std::int64_t maxCapacity() const { return maxCapacity_; }
    // Null in the standard mode.
    [[nodiscard]] const std::shared_ptr<ClientSideRateLimiter> &rateLimiter() const { return rateLimiter_; }

private:
    mutable std::mutex mutex_;
    const std::int64_t maxCapacity_;
    std::int64_t availableCapacity_;
    const std::shared_ptr<ClientSideRateLimiter> rateLimiter_;
};

} // namespace clientruntime
