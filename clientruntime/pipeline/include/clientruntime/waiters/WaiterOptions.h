#pragma once

#include <optional>

namespace clientruntime::waiters {

// The caller's choices for one wait, in seconds: the time budget, and delays that replace the configuration's.
struct WaiterOptions {
    WaiterOptions(
        double maxWaitTime,
        std::optional<double> minDelay = std::nullopt,
        std::optional<double> maxDelay = std::nullopt)
        : minDelay(minDelay), maxDelay(maxDelay), maxWaitTime(maxWaitTime) {}

    std::optional<double> minDelay;
    std::optional<double> maxDelay;
    double maxWaitTime;
};

} // namespace clientruntime::waiters
