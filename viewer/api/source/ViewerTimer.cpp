#include "viewer/ViewerTimer.h"

#include "platform/async/MainThread.h"

namespace viewer {

ViewerTimer::ViewerTimer(
    platform::async::Clock &clock, platform::async::Clock::Duration interval, std::function<void()> block)
    : clock_(clock), interval_(interval), block_(std::move(block)) {}

std::shared_ptr<ViewerTimer> ViewerTimer::scheduledTimer(
    platform::async::Clock &clock, platform::async::Clock::Duration interval, std::function<void()> block) {
    auto timer = std::make_shared<ViewerTimer>(clock, interval, std::move(block));
    timer->schedule();
    return timer;
}

void ViewerTimer::schedule() {
    arm(clock_.now() + interval_);
}

void ViewerTimer::arm(platform::async::Clock::TimePoint deadline) {
    std::lock_guard lock(mutex_);
    if (invalidated_) {
        return;
    }
    // The clock's callback holds the timer: a scheduled timer lives until it is invalidated.
    timerId_ = clock_.scheduleAt(deadline, [self = shared_from_this(), deadline] {
        platform::async::executeOnMainThread([self, deadline] { self->fire(deadline); });
    });
}

void ViewerTimer::fire(platform::async::Clock::TimePoint deadline) {
    std::function<void()> block;
    {
        std::lock_guard lock(mutex_);
        if (invalidated_) {
            return;
        }
        block = block_;
    }
    // Re-armed before the block runs, so that a block which invalidates the timer stops it for good.
    arm(deadline + interval_);
    block();
}

void ViewerTimer::invalidate() {
    std::function<void()> released;
    {
        std::lock_guard lock(mutex_);
        if (invalidated_) {
            return;
        }
        invalidated_ = true;
        released = std::move(block_);
        block_ = nullptr;
        clock_.cancel(timerId_);
    }
}

bool ViewerTimer::isValid() const {
    std::lock_guard lock(mutex_);
    return !invalidated_;
}

} // namespace viewer
