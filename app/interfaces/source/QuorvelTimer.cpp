/*
 * Gives a platform timer a name for the log. The wrapper exists before its timer, so setTimer has
 * to run first; until then invalidate does nothing and returns false.
 */
#include "app/interfaces/QuorvelTimer.h"

#include "platform/async/Timer.h"

namespace app {

QuorvelTimer::QuorvelTimer(platform::logging::Logger logger, std::string name)
    : logger_(std::move(logger)), name_(std::move(name)) {}

QuorvelTimer::~QuorvelTimer() = default;

void QuorvelTimer::setTimer(std::shared_ptr<platform::async::Timer> timer) {
    timer_ = std::move(timer);
}

bool QuorvelTimer::invalidate() {
    if (!timer_) {
        return false;
    }
    timer_->invalidate();
    QLOG_INFO(logger_, "Timer[" + name_ + "] invalidated");
    return true;
}

} // namespace app
