/*
 * Settings held by value in the back-off strategy, where only the cap shapes the delay.
 */
#pragma once

#include "clientruntime/ExponentialBackOffJitterType.h"

namespace clientruntime {

struct ExponentialBackoffStrategyOptions {
    ExponentialBackOffJitterType jitterType = ExponentialBackOffJitterType::default_;
    double backoffScaleValue = 0.025;
    // Upper bound of the draw: with r at 2.0, 2^5 = 32 becomes 20.
    double maxBackoff = 20.0; // seconds
};

} // namespace clientruntime
