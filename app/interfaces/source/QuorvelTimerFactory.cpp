/*
 * Creates named timers whose block receives the timer itself on firing. scheduledTimer logs the
 * request, clamps the interval, makes the wrapper, then starts the platform timer and stores it in
 * that wrapper, which the callback already holds. The clock is kept by address, so it must outlive
 * the factory and the use of its timers.
 */
#include "app/interfaces/QuorvelTimerFactory.h"

#include "app/interfaces/QuorvelTimer.h"
#include "platform/async/Timer.h"
#include "platform/foundation/DecimalText.h"
#include "platform/logging/LogManager.h"

#include <charconv>
#include <cmath>

namespace app {

namespace {

// The shortest interval a timer runs at; a zero or negative interval would spin.
constexpr double kMinimumInterval = 0.0001;

} // namespace

QuorvelTimerFactory::QuorvelTimerFactory()
    : QuorvelTimerFactory(platform::logging::getLogger(), platform::async::Clock::system()) {}

QuorvelTimerFactory::QuorvelTimerFactory(platform::logging::Logger logger, platform::async::Clock &clock)
    : logger_(std::move(logger)), clock_(&clock) {}

std::string QuorvelTimerFactory::intervalText(double seconds) {
    char buffer[64];
    // Fixed notation is used from 0.0001 up to, but not including, 2^53. Without it to_chars picks
    // the shorter form, so 100000 would be logged as 1e+05. Zero and magnitudes outside the range
    // take that shorter form, and infinities and NaN also skip the fraction step.
    bool wholeInRange = std::isfinite(seconds) && std::fabs(seconds) < 9007199254740992.0 && // 2^53
                        std::fabs(seconds) >= 0.0001;
    auto result = wholeInRange ? std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed)
                               : std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, result.ptr);
    return std::isfinite(seconds) ? platform::foundation::withFraction(std::move(text)) : text;
}

std::shared_ptr<IQuorvelTimer>
QuorvelTimerFactory::scheduledTimer(const std::string &withName, double withTimeInterval, bool repeats, Block block) {
    QLOG_INFO(
        logger_,
        "Timer[" + withName + "] with interval: " + intervalText(withTimeInterval) +
            " secs, repeats: " + (repeats ? "true" : "false") + " scheduled");
    // The factory's logger is the default logger, unless a test injected another.
    auto timer = std::make_shared<QuorvelTimer>(logger_, withName);
    // NaN and infinity cannot become a usable duration, so they get the minimum, as do 0 and -5.
    // The log line above still shows the interval that was asked for.
    double interval = std::isfinite(withTimeInterval) ? std::max(withTimeInterval, kMinimumInterval) : kMinimumInterval;
    auto duration =
        std::chrono::duration_cast<platform::async::Clock::Duration>(std::chrono::duration<double>(interval));
    // The callback passes on this pointer, so the block receives the very object that the caller
    // gets back.
    std::shared_ptr<IQuorvelTimer> handed = timer;
    // Fires on the executor that scheduled it, and keeps itself until invalidated or, one-shot, fired.
    timer->setTimer(platform::async::Timer::start(
        *clock_,
        platform::async::currentExecutorOrPool().shared_from_this(),
        duration,
        repeats,
        [handed, block = std::move(block)] { block(handed); },
        platform::async::Timer::Lifetime::untilInvalidated));
    return timer;
}

} // namespace app
