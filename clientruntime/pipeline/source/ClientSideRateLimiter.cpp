/*
 * Limits how fast requests are sent with a token bucket whose fill rate follows the service's
 * throttling. acquireToken asks for no wait until updateSendingRate is first told of throttling;
 * from then on it can return delays, and later updates move the rate along a cubic curve. One
 * mutex guards the state; refill and updateMeasuredRate expect it to be held and must not take it
 * again.
 */
#include "clientruntime/ClientSideRateLimiter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace clientruntime {

namespace {

constexpr double kReferenceDateInUnixTime = 978307200.0; // 2001-01-01T00:00:00Z

// The value comes in by reference, so it is read only once the lock is held; a by-value parameter
// would be copied before that.
template <typename Value> Value locked(std::mutex &mutex, const Value &value) {
    std::lock_guard hold(mutex);
    return value;
}

} // namespace

double ClientSideRateLimiter::referenceDateNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count() - kReferenceDateInUnixTime;
}

ClientSideRateLimiter::ClientSideRateLimiter(Clock clock) : clock_(std::move(clock)) {
    const double now = clock_();
    lastTXRateBucket_ = std::floor(now);
    lastThrottleTime_ = now;
}

void ClientSideRateLimiter::setClock(Clock clock) {
    std::lock_guard hold(mutex_);
    clock_ = std::move(clock);
}

std::optional<double> ClientSideRateLimiter::acquireToken(double amount) {
    std::lock_guard hold(mutex_);
    if (!enabled_) {
        return std::nullopt;
    }
    refill();
    if (currentCapacity_ < amount) {
        // The shortfall divided by the fill rate is the wait in seconds. The tokens are taken at
        // once, so capacity goes negative and later callers wait longer: capacity 0.25, rate 0.5
        // and amount 1 give a delay of 1.5 s and a capacity of -0.75, which 1.5 s of refill brings
        // back to 0.
        const double delay = (amount - currentCapacity_) / fillRate_;
        currentCapacity_ -= amount;
        return delay;
    }
    currentCapacity_ -= amount;
    return std::nullopt;
}

void ClientSideRateLimiter::updateSendingRate(bool isThrottling) {
    std::lock_guard hold(mutex_);
    updateMeasuredRate();
    double newRate = 0;
    if (isThrottling) {
        // Until the limiter is enabled its fill rate has held nothing back, so the measured rate
        // is used alone.
        const double rateToUse = enabled_ ? std::min(measuredTXRate_, fillRate_) : measuredTXRate_;
        lastMaxRate_ = rateToUse;
        timeWindow_ = std::cbrt(lastMaxRate_ * (1 - beta) / scaleConstant);
        lastThrottleTime_ = clock_();
        newRate = rateToUse * beta;
        enabled_ = true;
    } else {
        timeWindow_ = std::cbrt(lastMaxRate_ * (1 - beta) / scaleConstant);
        // The window is chosen so that the curve starts at beta times lastMaxRate_ right after a
        // throttle, is back at lastMaxRate_ once the window has passed and then climbs ever
        // faster.
        newRate = scaleConstant * std::pow(clock_() - lastThrottleTime_ - timeWindow_, 3) + lastMaxRate_;
    }
    newRate = std::min(newRate, 2 * measuredTXRate_);
    // Credits the time gone by at the old fill rate, so this must come before the rate is
    // replaced.
    refill();
    fillRate_ = std::max(newRate, minFillRate);
    maxCapacity_ = std::max(newRate, minCapacity);
    currentCapacity_ = std::min(currentCapacity_, maxCapacity_);
}

void ClientSideRateLimiter::refill() {
    const double now = clock_();
    // The first call has no earlier time to measure from and just records the timestamp.
    if (lastTimestamp_) {
        currentCapacity_ = std::min(maxCapacity_, currentCapacity_ + (now - *lastTimestamp_) * fillRate_);
    }
    lastTimestamp_ = now;
}

void ClientSideRateLimiter::updateMeasuredRate() {
    const double now = clock_();
    ++requestCount_;
    // Rounds down to half seconds, 10.7 to 10.5. The rate changes only when a later bucket begins,
    // so the divisor below is above zero.
    const double bucket = std::floor(now * 2) / 2;
    if (bucket > lastTXRateBucket_) {
        const double currentRate = static_cast<double>(requestCount_) / (bucket - lastTXRateBucket_);
        measuredTXRate_ = currentRate * smooth + measuredTXRate_ * (1 - smooth);
        requestCount_ = 0;
        lastTXRateBucket_ = bucket;
    }
}

double ClientSideRateLimiter::fillRate() const {
    return locked(mutex_, fillRate_);
}
double ClientSideRateLimiter::maxCapacity() const {
    return locked(mutex_, maxCapacity_);
}
double ClientSideRateLimiter::currentCapacity() const {
    return locked(mutex_, currentCapacity_);
}
std::optional<double> ClientSideRateLimiter::lastTimestamp() const {
    return locked(mutex_, lastTimestamp_);
}
bool ClientSideRateLimiter::enabled() const {
    return locked(mutex_, enabled_);
}
double ClientSideRateLimiter::measuredTXRate() const {
    return locked(mutex_, measuredTXRate_);
}
double ClientSideRateLimiter::lastTXRateBucket() const {
    return locked(mutex_, lastTXRateBucket_);
}
std::int64_t ClientSideRateLimiter::requestCount() const {
    return locked(mutex_, requestCount_);
}
double ClientSideRateLimiter::lastMaxRate() const {
    return locked(mutex_, lastMaxRate_);
}
double ClientSideRateLimiter::lastThrottleTime() const {
    return locked(mutex_, lastThrottleTime_);
}
double ClientSideRateLimiter::timeWindow() const {
    return locked(mutex_, timeWindow_);
}

} // namespace clientruntime
