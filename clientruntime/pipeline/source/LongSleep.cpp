/*
 * Waits out a nanosecond count as consecutive sleeps, subtracting each step after it ends.
 */
#include "LongSleep.h"

#include "platform/async/Sleep.h"

#include <algorithm>
#include <chrono>

namespace clientruntime::detail {

namespace {
// Fits the signed count of std::chrono::nanoseconds; a wait of 2^64 - 1 takes four steps.
constexpr std::uint64_t kLongestStep = std::uint64_t{1} << 62;
} // namespace

platform::async::Task<void> sleepNanoseconds(
    platform::async::Clock &clock, std::uint64_t nanoseconds, platform::async::CancellationToken cancellation) {
    std::uint64_t remaining = nanoseconds;
    // Zero finishes at once, without consulting the token.
    while (remaining > 0) {
        const std::uint64_t step = std::min(remaining, kLongestStep);
        co_await platform::async::sleepFor(
            clock, std::chrono::nanoseconds(static_cast<std::int64_t>(step)), cancellation);
        remaining -= step;
    }
}

} // namespace clientruntime::detail
