/*
 * Runs a block on an executor at deadlines kept by a clock. schedule arms the first deadline; the
 * clock's callback re-arms a repeating timer and posts fire, which takes the block under the
 * mutex. The flag invalidated_ is checked under that mutex by both arm and fire, so a firing still
 * queued when invalidate runs does nothing.
 */
#include "RunLoopTimer.h"

namespace app {

RunLoopTimer::RunLoopTimer(
    platform::async::Clock &clock,
    std::shared_ptr<platform::async::Executor> executor,
    platform::async::Clock::Duration interval,
    bool repeats,
    std::function<void()> block)
    : clock_(clock), executor_(std::move(executor)), interval_(interval), repeats_(repeats), block_(std::move(block)) {}

void RunLoopTimer::schedule() {
    arm(clock_.now() + interval_);
}

void RunLoopTimer::arm(platform::async::Clock::TimePoint deadline) {
    std::lock_guard lock(mutex_);
    if (invalidated_) {
        return;
    }
    // Requires that a shared_ptr already owns the timer, so schedule cannot be called from the
    // constructor. The captured pointer keeps the timer alive while the clock holds the callback.
    auto self = shared_from_this();
    timerId_ = clock_.scheduleAt(deadline, [self, deadline] {
        if (self->repeats_) {
            // Counts from the previous deadline, not from the present time, so delays do not add
            // up: with a 10 second interval, a callback for 10 that runs at 12 still arms 20.
            self->arm(deadline + self->interval_);
        }
        self->executor_->post([self] { self->fire(); });
    });
}

void RunLoopTimer::fire() {
    std::function<void()> block;
    {
        std::lock_guard lock(mutex_);
        if (invalidated_) {
            return;
        }
        block = block_;
        if (!repeats_) {
            invalidated_ = true;
            block_ = nullptr;
        }
    }
    // Runs on a copy and without the mutex, so the block can invalidate its own timer without
    // deadlock and without destroying the function being executed.
    block();
}

void RunLoopTimer::invalidate() {
    std::function<void()> released;
    std::lock_guard lock(mutex_);
    if (!invalidated_) {
        invalidated_ = true;
        clock_.cancel(timerId_);
    }
    released = std::move(block_); // breaks the timer-block-timer cycle; destroyed after the lock
    block_ = nullptr;
}

} // namespace app
