#include "platform/async/Timer.h"

#include "platform/async/MainThread.h"

#include <utility>

namespace platform::async {

std::shared_ptr<Timer> Timer::start(
    Clock &clock,
    std::shared_ptr<Executor> executor,
    Clock::Duration interval,
    bool repeats,
    std::function<void()> block,
    Lifetime lifetime) {
    auto timer =
        std::make_shared<Timer>(Private{}, clock, std::move(executor), interval, repeats, std::move(block), lifetime);
    timer->arm(clock.now() + interval);
    return timer;
}

Timer::Timer(
    Private,
    Clock &clock,
    std::shared_ptr<Executor> executor,
    Clock::Duration interval,
    bool repeats,
    std::function<void()> block,
    Lifetime lifetime)
    : clock_(clock), executor_(std::move(executor)), interval_(interval), repeats_(repeats), lifetime_(lifetime),
      block_(std::move(block)) {}

Timer::~Timer() {
    invalidate();
}

void Timer::invalidate() {
    std::function<void()> released; // destroyed after the lock: the block may hold this timer's owner
    Clock::TimerId id = 0;
    {
        std::lock_guard lock(mutex_);
        if (!valid_) {
            return;
        }
        valid_ = false;
        id = id_;
        released = std::move(block_);
        block_ = nullptr;
    }
    // Outside the lock: the cancelled callback may hold the last reference to this timer. Nothing re-arms it now.
    (void)clock_.cancel(id);
}

bool Timer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

void Timer::arm(Clock::TimePoint deadline) {
    std::lock_guard lock(mutex_);
    if (!valid_) {
        return;
    }
    // Held strongly only by a timer that keeps itself; the clock's callback and the firing it hands on share
    // the one reference.
    std::shared_ptr<Timer> strong = lifetime_ == Lifetime::untilInvalidated ? shared_from_this() : nullptr;
    std::weak_ptr<Timer> weak = weak_from_this();
    id_ = clock_.scheduleAt(deadline, [strong = std::move(strong), weak = std::move(weak), deadline] {
        const std::shared_ptr<Timer> self = strong ? strong : weak.lock();
        if (!self) {
            return;
        }
        if (self->repeats_) {
            self->arm(deadline + self->interval_);
        }
        self->deliver();
    });
}

void Timer::deliver() {
    std::shared_ptr<Timer> strong = lifetime_ == Lifetime::untilInvalidated ? shared_from_this() : nullptr;
    Job firing = [strong = std::move(strong), weak = weak_from_this()] {
        if (const std::shared_ptr<Timer> self = strong ? strong : weak.lock()) {
            self->fire();
        }
    };
    if (executor_) {
        executor_->post(std::move(firing));
    } else {
        executeOnMainThread(std::move(firing));
    }
}

void Timer::fire() {
    std::function<void()> block;
    {
        std::lock_guard lock(mutex_);
        if (!valid_) {
            return;
        }
        // Copied from a repeating timer, taken from a one-shot one, so that the block may invalidate or drop the
        // timer while it runs.
        if (repeats_) {
            block = block_;
        } else {
            valid_ = false;
            block = std::move(block_);
            block_ = nullptr;
        }
    }
    block();
}

} // namespace platform::async
