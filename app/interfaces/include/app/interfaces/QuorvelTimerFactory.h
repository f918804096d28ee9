#pragma once

#include "app/interfaces/IQuorvelTimerFactory.h"
#include "platform/async/Clock.h"
#include "platform/logging/Logger.h"

#include <string>

namespace app {

class QuorvelTimerFactory final : public IQuorvelTimerFactory {
public:
    // The default logger and the system clock.
    QuorvelTimerFactory();
    // For tests: a given logger and clock (which must outlive the timers).
    QuorvelTimerFactory(platform::logging::Logger logger, platform::async::Clock &clock);

    // Logs "Timer[<name>] with interval: <15.0> secs, repeats: <true|false> scheduled" at info.
    std::shared_ptr<IQuorvelTimer>
    scheduledTimer(const std::string &withName, double withTimeInterval, bool repeats, Block block) override;

    // The text of an interval as the log line shows it: the shortest exact form, with ".0" for whole numbers.
    [[nodiscard]] static std::string intervalText(double seconds);

private:
    platform::logging::Logger logger_;
    platform::async::Clock *clock_;
};

} // namespace app
