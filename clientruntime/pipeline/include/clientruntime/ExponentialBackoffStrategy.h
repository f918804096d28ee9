#pragma once

#include "clientruntime/ExponentialBackoffStrategyOptions.h"
#include "clientruntime/RetryBackoffStrategy.h"

#include <cstdint>
#include <functional>

namespace clientruntime {

// The back-off of the default retry strategy: a delay drawn uniformly from 0 to r^attempt seconds, at most
// options.maxBackoff; so [0, 1] before the first retry, [0, 2] before the second, ..., [0, 20] from the sixth on.
// The jitter type and the scale value are not used. A value; |random| must be callable from any thread.
struct ExponentialBackoffStrategy final : RetryBackoffStrategy {
    // A double uniform in [0, 1]: an integer drawn uniformly from 0 to 2^53 inclusive from the system's random
    // source (getrandom), divided by 2^53.
    [[nodiscard]] static double systemRandom();

    [[nodiscard]] double computeNextBackoffDelay(std::int64_t attempt) const override;

    ExponentialBackoffStrategyOptions options;
    std::function<double()> random = systemRandom;
    double r = 2.0;
};

} // namespace clientruntime
