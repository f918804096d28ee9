#pragma once

#include "clientruntime/RetryErrorType.h"

#include <optional>

namespace clientruntime {

// The classification of a failed attempt that a retry strategy decides on. Two are equal when their kinds, their
// hints (both absent, or both present and numerically equal) and their time-out flags are.
struct RetryErrorInfo {
    RetryErrorType errorType = RetryErrorType::transient;
    // Seconds the service asked to wait before the next attempt; it replaces the back-off.
    std::optional<double> retryAfterHint;
    bool isTimeout = false;

    bool operator==(const RetryErrorInfo &) const = default;
};

} // namespace clientruntime
