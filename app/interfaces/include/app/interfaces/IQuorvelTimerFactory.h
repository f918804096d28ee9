#pragma once

#include "app/interfaces/IQuorvelTimer.h"

#include <functional>
#include <memory>
#include <string>

namespace app {

// Makes named timers whose scheduling and invalidation leave a line in the log (firing does not).
class IQuorvelTimerFactory {
public:
    using Block = std::function<void(const std::shared_ptr<IQuorvelTimer> &timer)>;

    virtual ~IQuorvelTimerFactory() = default;

    // Schedules at once. The block runs on the executor of the scheduling thread (the main thread in
    // practice), every `interval` seconds when `repeats`, else once, each time with the returned timer.
    // The timer stays alive until invalidated (a one-shot timer: until it has fired), whoever holds it.
    virtual std::shared_ptr<IQuorvelTimer>
    scheduledTimer(const std::string &withName, double withTimeInterval, bool repeats, Block block) = 0;
};

} // namespace app
