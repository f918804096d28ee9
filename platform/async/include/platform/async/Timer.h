#pragma once

#include "platform/async/Clock.h"
#include "platform/async/Executor.h"

#include <functional>
#include <memory>
#include <mutex>

namespace platform::async {

// A timer on a clock: its block runs on an executor once, or every interval while it repeats, until invalidated.
// The first firing comes one interval after start(). It re-arms itself from the clock's callback, so a clock moved
// by hand fires every due interval. A one-shot timer is invalid once it has fired; invalidating lets the block (and
// what it holds) go, and a firing already handed to the executor then runs nothing. Any thread.
//
// The executor may be null: the block then runs on the main thread through executeOnMainThread (at once when the
// clock fires on the main thread, as a manual clock advanced there does).
class Timer final : public std::enable_shared_from_this<Timer> {
public:
    // Who keeps a started timer: whileHeld, its handles (the last one dropped invalidates it); untilInvalidated,
    // the timer itself, until it is invalidated or, one-shot, has fired.
    enum class Lifetime { whileHeld, untilInvalidated };

    [[nodiscard]] static std::shared_ptr<Timer> start(
        Clock &clock,
        std::shared_ptr<Executor> executor,
        Clock::Duration interval,
        bool repeats,
        std::function<void()> block,
        Lifetime lifetime);

    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    // No firing starts the block after this returns on the executor's thread; the block is released.
    void invalidate();
    [[nodiscard]] bool isValid() const;

private:
    struct Private {};

public:
    Timer(
        Private,
        Clock &clock,
        std::shared_ptr<Executor> executor,
        Clock::Duration interval,
        bool repeats,
        std::function<void()> block,
        Lifetime lifetime);

private:
    void arm(Clock::TimePoint deadline);
    void deliver();
    void fire();

    Clock &clock_;
    std::shared_ptr<Executor> executor_;
    Clock::Duration interval_;
    bool repeats_;
    Lifetime lifetime_;
    mutable std::mutex mutex_;
    std::function<void()> block_;
    Clock::TimerId id_ = 0;
    bool valid_ = true;
};

} // namespace platform::async
