#pragma once

#include "platform/async/CancellationToken.h"
#include "platform/async/Clock.h"
#include "platform/async/Task.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace clientruntime::waiters {

// The clock and schedule of one wait, held by std::shared_ptr and touched only by the waiting task. Times are
// seconds (doubles); instants are time points of the clock given at creation, which also times the sleeps. |now|
// and |random| may be replaced before the wait starts.
class WaiterScheduler {
public:
    using Clock = platform::async::Clock;
    using TimePoint = Clock::TimePoint;

    // The delays are valid (Waiter::waitUntil checks them): positive, finite, |maxDelay| at least |minDelay| and
    // within 2^64 - 1 nanoseconds. |clock| outlives the scheduler.
    WaiterScheduler(double minDelay, double maxDelay, double maxWaitTime, Clock &clock = Clock::system());
    WaiterScheduler(const WaiterScheduler &) = delete;
    WaiterScheduler &operator=(const WaiterScheduler &) = delete;

    // Delays a wait can work with: |minDelay| positive and finite, |maxDelay| at least |minDelay| and below 2^64
    // nanoseconds (about 584 years).
    [[nodiscard]] static bool delaysAreValid(double minDelay, double maxDelay);

    // The time budget is counted from the first answer; the next call waits for the jittered delay after each.
    // One call per call of the operation: counts it, draws the next delay and, when the budget leaves no room for
    // that delay and one minimum delay more, shortens it to what is left and marks the scheduler expired.
    void updateAfterRetry();

    // The largest delay after attempt |attempt|: |minDelay| doubled after every attempt from the first while that
    // stays within |maxDelay| (2, 4, ..., 64 s for 2 s and 120 s), |maxDelay| from then on.
    [[nodiscard]] double delayBound(std::int64_t attempt) const;
    // Whole nanoseconds from now() to |nextRequestDate|; 0 when that lies in the past.
    [[nodiscard]] std::uint64_t nanosecondsUntilNextRequest() const;
    // Sleeps until |nextRequestDate| of |scheduler| as the clock counts; fails with platform::async::CancellationError
    // once |cancellation| is cancelled.
    [[nodiscard]] static platform::async::Task<void>
    waitForNextRequest(std::shared_ptr<WaiterScheduler> scheduler, platform::async::CancellationToken cancellation);

    [[nodiscard]] Clock &clock() const { return clock_; }

    const double minDelay;
    const double maxDelay;
    const double maxWaitTime;
    // The current instant; by default the clock's.
    std::function<TimePoint()> now;
    // An integer uniform in 0 to 2^53 inclusive; by default systemRandomThrough2To53 (getrandom).
    std::function<std::uint64_t()> random;
    // Before this instant no call starts; at first the distant past (the clock's minimum).
    TimePoint nextRequestDate = TimePoint::min();
    std::int64_t attempts = 0;
    bool isExpired = false;
    // When the first answer arrived; at first the distant past.
    TimePoint startDate = TimePoint::min();

private:
    Clock &clock_;
};

} // namespace clientruntime::waiters
