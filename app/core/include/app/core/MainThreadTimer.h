/*
 * Carries each clock firing over to the main thread and runs the block there. The clock's callback
 * re-arms a repeating timer, then posts a second step that checks validity again before calling
 * the block. Both steps hold only weak pointers, so the caller must keep the returned pointer:
 * dropping the last one cancels the timer.
 */
#pragma once

#include "platform/async/Clock.h"
#include "platform/async/MainThread.h"

#include <functional>
#include <memory>
#include <mutex>

namespace app {

// A plain timer of the catalog page on a clock: its block runs on the main thread once, or every interval while
// it repeats, until invalidated. The first firing comes one interval after start(). Any thread.
class CatalogPageTimer final : public std::enable_shared_from_this<CatalogPageTimer> {
public:
    static std::shared_ptr<CatalogPageTimer> start(
        platform::async::Clock &clock,
        platform::async::Clock::Duration interval,
        bool repeats,
        std::function<void()> block) {
        auto timer =
            std::shared_ptr<CatalogPageTimer>(new CatalogPageTimer(clock, interval, repeats, std::move(block)));
        // Arming waits until a shared_ptr owns the timer, since weak_from_this() would be empty in
        // the constructor.
        timer->arm(clock.now() + interval);
        return timer;
    }

    ~CatalogPageTimer() { invalidate(); }

    void invalidate() {
        std::lock_guard lock(mutex_);
        if (valid_) {
            valid_ = false;
            (void)clock_.cancel(id_);
        }
    }
    [[nodiscard]] bool isValid() const {
        std::lock_guard lock(mutex_);
        return valid_;
    }

private:
    CatalogPageTimer(
        platform::async::Clock &clock,
        platform::async::Clock::Duration interval,
        bool repeats,
        std::function<void()> block)
        : clock_(clock), interval_(interval), repeats_(repeats), block_(std::move(block)) {}

    void arm(platform::async::Clock::TimePoint deadline) {
        std::lock_guard lock(mutex_);
        if (!valid_) {
            return;
        }
        std::weak_ptr<CatalogPageTimer> weak = weak_from_this();
        id_ = clock_.scheduleAt(deadline, [weak, deadline] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (self->repeats_) {
                // Counts from the planned deadline, not from now, so delays don't add up: started
                // at 100 with interval 5, it aims for 105, 110, 115.
                self->arm(deadline + self->interval_);
            }
            platform::async::executeOnMainThread([weak] {
                auto timer = weak.lock();
                // An invalidate() made after the clock fired but before this step still stops the
                // block.
                if (!timer || !timer->isValid()) {
                    return;
                }
                // A one-shot timer already reads as invalid inside its own block.
                if (!timer->repeats_) {
                    timer->invalidate();
                }
                timer->block_();
            });
        });
    }

    // Held by reference, so the clock must outlive the timer, whose destructor may cancel on it.
    platform::async::Clock &clock_;
    platform::async::Clock::Duration interval_;
    bool repeats_;
    std::function<void()> block_;
    mutable std::mutex mutex_;
    platform::async::Clock::TimerId id_ = 0;
    bool valid_ = true;
};

} // namespace app
