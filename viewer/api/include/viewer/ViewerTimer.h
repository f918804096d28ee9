#pragma once

#include "platform/async/Clock.h"

#include <functional>
#include <memory>
#include <mutex>

namespace viewer {

// A repeating timer of the main thread: every |interval| on |clock| its block runs on the main thread, until
// invalidated. The first tick comes one interval after schedule(). It re-arms itself from the clock, so a clock
// moved by hand fires every due interval. The timer holds its block (and what the block holds) until invalidated.
// Any thread; the block runs on the main thread only.
class ViewerTimer final : public std::enable_shared_from_this<ViewerTimer> {
public:
    ViewerTimer(platform::async::Clock &clock, platform::async::Clock::Duration interval, std::function<void()> block);
    ViewerTimer(const ViewerTimer &) = delete;
    ViewerTimer &operator=(const ViewerTimer &) = delete;

    // Makes and schedules a timer.
    [[nodiscard]] static std::shared_ptr<ViewerTimer> scheduledTimer(
        platform::async::Clock &clock, platform::async::Clock::Duration interval, std::function<void()> block);

    void schedule();
    // No tick starts after this returns on the main thread; the block is released.
    void invalidate();
    [[nodiscard]] bool isValid() const;

private:
    void arm(platform::async::Clock::TimePoint deadline);
    void fire(platform::async::Clock::TimePoint deadline);

    platform::async::Clock &clock_;
    platform::async::Clock::Duration interval_;
    mutable std::mutex mutex_;
    std::function<void()> block_;
    platform::async::Clock::TimerId timerId_ = 0;
    bool invalidated_ = false;
};

} // namespace viewer
