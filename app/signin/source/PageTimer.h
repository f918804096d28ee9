#pragma once

#include "platform/async/Clock.h"

#include <functional>
#include <memory>

namespace app {

// A page's one-shot time-out: fires once on the main thread, |interval| after it was scheduled on |clock|, unless
// invalidated first. Made, scheduled and invalidated on the main thread only.
class PageTimer {
public:
    PageTimer(platform::async::Clock &clock, std::chrono::milliseconds interval, std::function<void()> block);
    ~PageTimer();
    PageTimer(const PageTimer &) = delete;
    PageTimer &operator=(const PageTimer &) = delete;

    void invalidate();
    [[nodiscard]] bool isValid() const;

private:
    struct State;
    platform::async::Clock &clock_;
    std::shared_ptr<State> state_;
    platform::async::Clock::TimerId id_ = 0;
};

} // namespace app
