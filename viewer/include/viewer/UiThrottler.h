#pragma once

#include "platform/async/Clock.h"

#include <chrono>
#include <functional>

namespace viewer {

// Runs at most one function per time span: a function handed in sooner after the last one that ran is dropped,
// never replayed. Main thread only.
class UiThrottler {
public:
    explicit UiThrottler(
        std::chrono::duration<double> timeSpan, const platform::async::Clock &clock = platform::async::Clock::system())
        : timeSpan_(std::chrono::duration_cast<platform::async::Clock::Duration>(timeSpan)), clock_(clock),
          lastEvent_(clock.now()) {}

    // Whether |function| ran.
    bool throttle(const std::function<void()> &function) {
        const auto now = clock_.now();
        if (now - lastEvent_ < timeSpan_) {
            return false;
        }
        lastEvent_ = now;
        function();
        return true;
    }

private:
    platform::async::Clock::Duration timeSpan_;
    const platform::async::Clock &clock_;
    platform::async::Clock::TimePoint lastEvent_;
};

} // namespace viewer
