#pragma once

#include "platform/async/Job.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::async {

// Time for timers and retries, injectable so that tests drive long schedules in milliseconds.
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;

    [[nodiscard]] virtual TimePoint now() const = 0;
    // Calls `callback` once at or after `deadline`, on the clock's own thread (the system clock's timer
    // thread; for a manual clock, the thread that advances it), never inside this call. Callbacks are short:
    // they post work elsewhere.
    virtual TimerId scheduleAt(TimePoint deadline, Job callback) = 0;
    // True when the callback had not started and now never will.
    virtual bool cancel(TimerId id) = 0;

    TimerId scheduleAfter(Duration delay, Job callback) { return scheduleAt(now() + delay, std::move(callback)); }

    // The process-wide clock over std::chrono::steady_clock.
    [[nodiscard]] static Clock &system();
};

// A clock that moves only when told to. Timers fire inside advance(), in deadline order (ties in scheduling
// order), on the advancing thread; a timer scheduled by a callback for a time inside the advanced span fires
// in the same call. Thread-safe.
class ManualClock final : public Clock {
public:
    ManualClock();
    ~ManualClock() override;

    [[nodiscard]] TimePoint now() const override;
    TimerId scheduleAt(TimePoint deadline, Job callback) override;
    bool cancel(TimerId id) override;

    void advance(Duration by);
    [[nodiscard]] std::size_t pendingTimers() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace platform::async
