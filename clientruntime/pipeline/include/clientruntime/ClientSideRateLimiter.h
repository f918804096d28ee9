#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace clientruntime {

// The token bucket of the adaptive retry mode, whose fill rate follows a cubic curve: cut to beta of the measured
// sending rate when the service throttles, grown back between throttling events. It starts disabled: acquiring
// neither waits nor spends until the first throttled failure, which enables it for good; the rate is measured
// from the start. Times are seconds from |clock|, rates requests per second. One mutex serialises every operation
// (the clock is read under it). Held by std::shared_ptr; any thread.
class ClientSideRateLimiter {
public:
    using Clock = std::function<double()>;

    static constexpr double minFillRate = 0.5;
    static constexpr double minCapacity = 1.0;
    static constexpr double smooth = 0.8;        // weight of the newest rate measurement
    static constexpr double beta = 0.7;          // share of the rate kept after throttling
    static constexpr double scaleConstant = 0.4; // scale of the cubic growth

    // Seconds since the start of 2001 (UTC), from the system's wall clock.
    [[nodiscard]] static double referenceDateNow();

    explicit ClientSideRateLimiter(Clock clock = referenceDateNow);
    ClientSideRateLimiter(const ClientSideRateLimiter &) = delete;
    ClientSideRateLimiter &operator=(const ClientSideRateLimiter &) = delete;

    // The seconds to wait before sending: none while disabled or while the bucket holds |amount|; otherwise the
    // time the bucket needs to refill to it. The amount is taken either way, so the bucket may go below 0.
    [[nodiscard]] std::optional<double> acquireToken(double amount);
    // Called once per retryable failure.
    void updateSendingRate(bool isThrottling);

    void setClock(Clock clock);

    [[nodiscard]] double fillRate() const;
    [[nodiscard]] double maxCapacity() const;
    [[nodiscard]] double currentCapacity() const;
    [[nodiscard]] std::optional<double> lastTimestamp() const;
    [[nodiscard]] bool enabled() const;
    [[nodiscard]] double measuredTXRate() const;
    [[nodiscard]] double lastTXRateBucket() const;
    [[nodiscard]] std::int64_t requestCount() const;
    [[nodiscard]] double lastMaxRate() const;
    [[nodiscard]] double lastThrottleTime() const;
    [[nodiscard]] double timeWindow() const;

private:
    // Both under mutex_.
    void refill();
    void updateMeasuredRate();

    mutable std::mutex mutex_;
    Clock clock_;
    double fillRate_ = 0;
    double maxCapacity_ = 0;
    double currentCapacity_ = 0;
    std::optional<double> lastTimestamp_ = 0.0;
    bool enabled_ = false;
    double measuredTXRate_ = 0;
    double lastTXRateBucket_ = 0;
    std::int64_t requestCount_ = 0;
    double lastMaxRate_ = 0;
    double lastThrottleTime_ = 0;
    double timeWindow_ = 0;
};

} // namespace clientruntime
