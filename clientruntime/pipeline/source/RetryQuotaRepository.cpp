/*
 * Hands out one RetryQuota for each partition id, made from the stored options at the first
 * request and shared by later callers with the same id.
 */
#include "clientruntime/RetryQuotaRepository.h"

namespace clientruntime {

RetryQuotaRepository::RetryQuotaRepository(RetryStrategyOptions options) : options_(std::move(options)) {}

std::shared_ptr<RetryQuota> RetryQuotaRepository::quota(const std::string &partitionID) {
    std::lock_guard hold(mutex_);
    auto found = quotas_.find(partitionID);
    if (found == quotas_.end()) {
        found = quotas_
                    .emplace(
                        partitionID,
                        std::make_shared<RetryQuota>(
                            options_.availableCapacity(),
                            options_.maxCapacity(),
                            options_.rateLimitingMode(),
                            rateLimiterClock_))
                    .first;
    }
    return found->second;
}

// Reaches only quotas created afterwards, because each is given the clock at its creation; set it
// before the first call of quota.
void RetryQuotaRepository::setRateLimiterClock(ClientSideRateLimiter::Clock clock) {
    std::lock_guard hold(mutex_);
    rateLimiterClock_ = std::move(clock);
}

} // namespace clientruntime
