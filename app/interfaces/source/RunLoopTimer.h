#pragma once

#include "platform/async/Clock.h"
#include "platform/async/Executor.h"

#include <functional>
#include <memory>
#include <mutex>

namespace app {

// The timer behind a named timer: fires on the executor that scheduled it, re-arming itself from the clock's
// callback so that a clock moved by hand fires every due interval. It holds its block (and so whatever the
// block holds) until invalidated, or, for a one-shot timer, until it has fired.
class RunLoopTimer final : public std::enable_shared_from_this<RunLoopTimer> {
public:
    RunLoopTimer(
        platform::async::Clock &clock,
        std::shared_ptr<platform::async::Executor> executor,
        platform::async::Clock::Duration interval,
        bool repeats,
        std::function<void()> block);

    void schedule();
    void invalidate();

private:
    void arm(platform::async::Clock::TimePoint deadline);
    void fire();

    platform::async::Clock &clock_;
    std::shared_ptr<platform::async::Executor> executor_;
    platform::async::Clock::Duration interval_;
    bool repeats_;
    std::mutex mutex_;
    std::function<void()> block_;
    platform::async::Clock::TimerId timerId_ = 0;
    bool invalidated_ = false;
};

} // namespace app
