#pragma once

#include "app/interfaces/IQuorvelTimer.h"
#include "platform/logging/Logger.h"

#include <memory>
#include <string>

namespace platform::async {
class Timer;
} // namespace platform::async

namespace app {

// A named timer made by QuorvelTimerFactory. Thread-safe.
class QuorvelTimer final : public IQuorvelTimer {
public:
    QuorvelTimer(platform::logging::Logger logger, std::string name);
    ~QuorvelTimer() override;
    QuorvelTimer(const QuorvelTimer &) = delete;
    QuorvelTimer &operator=(const QuorvelTimer &) = delete;

    // False when no timer was ever scheduled; otherwise stops it, logs "Timer[<name>] invalidated" at info
    // and returns true, on every call (stopping twice is harmless).
    bool invalidate() override;

    [[nodiscard]] const std::string &name() const noexcept { return name_; }

    // Set once, right after scheduling; never cleared.
    void setTimer(std::shared_ptr<platform::async::Timer> timer);

private:
    platform::logging::Logger logger_;
    std::string name_;
    std::shared_ptr<platform::async::Timer> timer_;
};

} // namespace app
