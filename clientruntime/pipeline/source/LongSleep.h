#pragma once

#include "platform/async/CancellationToken.h"
#include "platform/async/Clock.h"
#include "platform/async/Task.h"

#include <cstdint>

namespace clientruntime::detail {

// Sleeps |nanoseconds| on |clock|, in steps that a clock's time points hold (2^62 nanoseconds at most a step), so
// that any 64-bit count can be waited; fails with platform::async::CancellationError once |cancellation| is.
platform::async::Task<void> sleepNanoseconds(
    platform::async::Clock &clock, std::uint64_t nanoseconds, platform::async::CancellationToken cancellation);

} // namespace clientruntime::detail
