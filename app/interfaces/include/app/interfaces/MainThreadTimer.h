#pragma once

#include "platform/async/Clock.h"
#include "platform/async/MainThread.h"

#include <functional>
#include <memory>
#include <mutex>

namespace app {

// The pages' timer on a clock: its block runs on the main thread once, or every interval while it repeats, until
// invalidated or destroyed. The first firing comes one interval after start(). A one-shot timer is invalid once it
// fired; invalidating lets the block (and what it holds) go. Any thread.
class MainThreadTimer final : public std::enable_shared_from_this<MainThreadTimer> {
public:
    static std::shared_ptr<MainThreadTimer> start(
        platform::async::Clock &clock,
        platform::async::Clock::Duration interval,
        bool repeats,
        std::function<void()> block) {
        auto timer = std::shared_ptr<MainThreadTimer>(new MainThreadTimer(clock, interval, repeats, std::move(block)));
        timer->arm(clock.now() + interval);
        return timer;
    }

    ~MainThreadTimer() { invalidate(); }
    MainThreadTimer(const MainThreadTimer &) = delete;
    MainThreadTimer &operator=(const MainThreadTimer &) = delete;

    void invalidate() { (void)takeBlock(); }
    [[nodiscard]] bool isValid() const {
        std::lock_guard lock(mutex_);
        return valid_;
    }

private:
    MainThreadTimer(
        platform::async::Clock &clock,
        platform::async::Clock::Duration interval,
        bool repeats,
        std::function<void()> block)
        : clock_(clock), interval_(interval), repeats_(repeats), block_(std::move(block)) {}

    // Invalidates the timer; its block, none when it was invalid already.
    std::function<void()> takeBlock() {
        std::lock_guard lock(mutex_);
        if (!valid_) {
            return nullptr;
        }
        valid_ = false;
        (void)clock_.cancel(id_);
        return std::move(block_);
    }

    // The block to run now: taken from a one-shot timer, copied from a repeating one, so that the block may
    // invalidate or drop the timer while it runs.
    std::function<void()> blockToRun() {
        if (!repeats_) {
            return takeBlock();
        }
        std::lock_guard lock(mutex_);
        return valid_ ? block_ : nullptr;
    }

    void arm(platform::async::Clock::TimePoint deadline) {
        std::lock_guard lock(mutex_);
        if (!valid_) {
            return;
        }
        std::weak_ptr<MainThreadTimer> weak = weak_from_this();
        id_ = clock_.scheduleAt(deadline, [weak, deadline] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (self->repeats_) {
                self->arm(deadline + self->interval_);
            }
            platform::async::executeOnMainThread([weak] {
                auto timer = weak.lock();
                if (!timer) {
                    return;
                }
                if (auto block = timer->blockToRun()) {
                    block();
                }
            });
        });
    }

    platform::async::Clock &clock_;
    platform::async::Clock::Duration interval_;
    bool repeats_;
    std::function<void()> block_;
    mutable std::mutex mutex_;
    platform::async::Clock::TimerId id_ = 0;
    bool valid_ = true;
};

} // namespace app
