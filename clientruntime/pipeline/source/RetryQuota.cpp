/*
 * Keeps a budget that retries draw on and give back to. A caller takes the cost before a retry and
 * later returns an amount; the mutex makes each check and change one step.
 */
#include "clientruntime/RetryQuota.h"

#include <algorithm>

namespace clientruntime {

namespace {

constexpr std::int64_t kRetryCost = 5;
constexpr std::int64_t kTimeoutRetryCost = 10;
constexpr std::int64_t kNoRetryIncrement = 1;

} // namespace

// The maximum is raised to the starting capacity if it is lower. Only adaptive mode has a rate
// limiter; otherwise the pointer is null.
RetryQuota::RetryQuota(
    std::int64_t availableCapacity,
    std::int64_t maxCapacity,
    RetryStrategyOptions::RateLimitingMode rateLimitingMode,
    ClientSideRateLimiter::Clock rateLimiterClock)
    : maxCapacity_(std::max(availableCapacity, maxCapacity)), availableCapacity_(availableCapacity),
      rateLimiter_(
          rateLimitingMode == RetryStrategyOptions::RateLimitingMode::adaptive
              ? std::make_shared<ClientSideRateLimiter>(std::move(rateLimiterClock))
              : nullptr) {}

std::optional<std::int64_t> RetryQuota::takeRetryCost(bool isTimeout) {
    const std::int64_t cost = isTimeout ? kTimeoutRetryCost : kRetryCost;
    std::lock_guard hold(mutex_);
    // A refusal takes nothing: from 12, a timeout leaves 2, and the next retry is turned down.
    if (availableCapacity_ < cost) {
        return std::nullopt;
    }
    availableCapacity_ -= cost;
    return cost;
}

void RetryQuota::returnCapacity(std::optional<std::int64_t> capacityAmount) {
    const std::int64_t amount = capacityAmount.value_or(kNoRetryIncrement);
    std::lock_guard hold(mutex_);
    std::int64_t sum = 0;
    const bool overflowed = __builtin_add_overflow(availableCapacity_, amount, &sum);
    // Caps at the maximum, also when the sum overflows: 498 plus 5 with a maximum of 500 gives
    // 500.
    availableCapacity_ = overflowed || sum > maxCapacity_ ? maxCapacity_ : sum;
}

std::int64_t RetryQuota::availableCapacity() const {
    std::lock_guard hold(mutex_);
    return availableCapacity_;
}

} // namespace clientruntime
