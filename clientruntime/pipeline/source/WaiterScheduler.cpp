#include "clientruntime/waiters/WaiterScheduler.h"

#include "clientruntime/SystemRandom.h"

#include "LongSleep.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace clientruntime::waiters {

namespace {

__extension__ using Wide = __int128;

constexpr double kScale = 9007199254740992.0; // 2^53
constexpr std::uint64_t kTop = std::uint64_t{1} << 53;

Wide ticks(WaiterScheduler::TimePoint instant) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(instant.time_since_epoch()).count();
}

double secondsBetween(WaiterScheduler::TimePoint from, WaiterScheduler::TimePoint to) {
    return static_cast<double>(ticks(to) - ticks(from)) / 1e9;
}

// |from| plus |seconds| in whole nanoseconds (the fraction dropped), held within the clock's range.
WaiterScheduler::TimePoint later(WaiterScheduler::TimePoint from, double seconds) {
    using Count = WaiterScheduler::Clock::Duration::rep;
    const double nanoseconds = seconds * 1e9;
    // Beyond either of these, any time point is passed: the sum is held at the end of the range anyway.
    constexpr double kFar = 4e19;
    Wide step = 0;
    if (nanoseconds >= kFar) {
        step = static_cast<Wide>(kFar);
    } else if (nanoseconds <= -kFar) {
        step = -static_cast<Wide>(kFar);
    } else if (!std::isnan(nanoseconds)) {
        step = static_cast<Wide>(nanoseconds);
    }
    Wide sum = ticks(from) + step;
    sum = std::min<Wide>(sum, std::numeric_limits<Count>::max());
    sum = std::max<Wide>(sum, std::numeric_limits<Count>::min());
    return WaiterScheduler::TimePoint(std::chrono::duration_cast<WaiterScheduler::Clock::Duration>(
        std::chrono::nanoseconds(static_cast<Count>(sum))));
}

} // namespace

WaiterScheduler::WaiterScheduler(double minDelay, double maxDelay, double maxWaitTime, Clock &clock)
    : minDelay(minDelay), maxDelay(maxDelay), maxWaitTime(maxWaitTime), now([&clock] { return clock.now(); }),
      random(systemRandomThrough2To53), clock_(clock) {}

bool WaiterScheduler::delaysAreValid(double minDelay, double maxDelay) {
    // Below 2^64 nanoseconds; a NaN fails every comparison.
    return minDelay > 0 && std::isfinite(minDelay) && maxDelay >= minDelay && maxDelay * 1e9 < 18446744073709551616.0;
}

double WaiterScheduler::delayBound(std::int64_t attempt) const {
    // The last attempt whose doubled bound still lies within maxDelay.
    const double ceiling = std::trunc(std::log(maxDelay / minDelay) / 0.6931471805599453 + 1.0);
    if (static_cast<double>(attempt) > ceiling) {
        return maxDelay;
    }
    return minDelay * std::pow(2.0, static_cast<double>(attempt - 1));
}

void WaiterScheduler::updateAfterRetry() {
    attempts += 1;
    if (attempts == 1) {
        startDate = now();
    }
    const double bound = delayBound(attempts);
    const std::uint64_t draw = random();
    double delay = draw >= kTop ? bound : minDelay + (bound - minDelay) * static_cast<double>(draw) / kScale;
    const double elapsed = secondsBetween(startDate, now());
    if (maxWaitTime - elapsed - delay <= minDelay) {
        delay = maxWaitTime - secondsBetween(startDate, now()) - minDelay;
        isExpired = true;
    }
    nextRequestDate = later(now(), delay);
}

std::uint64_t WaiterScheduler::nanosecondsUntilNextRequest() const {
    const Wide wait = ticks(nextRequestDate) - ticks(now());
    return wait > 0 ? static_cast<std::uint64_t>(wait) : 0;
}

platform::async::Task<void> WaiterScheduler::waitForNextRequest(
    std::shared_ptr<WaiterScheduler> scheduler, platform::async::CancellationToken cancellation) {
    if (scheduler->nanosecondsUntilNextRequest() > 0) {
        // Measured again, just before the sleep.
        const std::uint64_t wait = scheduler->nanosecondsUntilNextRequest();
        co_await clientruntime::detail::sleepNanoseconds(scheduler->clock(), wait, cancellation);
    }
}

} // namespace clientruntime::waiters
