#pragma once

#include "clientruntime/RetryBackoffStrategy.h"

#include <cstdint>
#include <memory>

namespace clientruntime {

// How a retry strategy retries: its back-off, the retries allowed a call (one less than its attempts), the
// capacities of each partition's retry quota, and whether a client-side rate limiter paces the attempts. Fixed at
// creation; copies share the back-off, which is immutable.
class RetryStrategyOptions {
public:
    enum class RateLimitingMode { standard, adaptive };

    // |backoffStrategy| is not null.
    RetryStrategyOptions(
        std::shared_ptr<const RetryBackoffStrategy> backoffStrategy,
        std::int64_t maxRetriesBase,
        std::int64_t availableCapacity,
        std::int64_t maxCapacity,
        RateLimitingMode rateLimitingMode)
        : backoffStrategy_(std::move(backoffStrategy)), maxRetriesBase_(maxRetriesBase),
          availableCapacity_(availableCapacity), maxCapacity_(maxCapacity), rateLimitingMode_(rateLimitingMode) {}

    [[nodiscard]] const std::shared_ptr<const RetryBackoffStrategy> &backoffStrategy() const {
        return backoffStrategy_;
    }
    [[nodiscard]] std::int64_t maxRetriesBase() const { return maxRetriesBase_; }
    [[nodiscard]] std::int64_t availableCapacity() const { return availableCapacity_; }
    [[nodiscard]] std::int64_t maxCapacity() const { return maxCapacity_; }
    [[nodiscard]] RateLimitingMode rateLimitingMode() const { return rateLimitingMode_; }

private:
    std::shared_ptr<const RetryBackoffStrategy> backoffStrategy_;
    std::int64_t maxRetriesBase_;
    std::int64_t availableCapacity_;
    std::int64_t maxCapacity_;
    RateLimitingMode rateLimitingMode_;
};

} // namespace clientruntime
