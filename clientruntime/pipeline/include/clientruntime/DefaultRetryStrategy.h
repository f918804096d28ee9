#pragma once

#include "clientruntime/DefaultRetryToken.h"
#include "clientruntime/RetryErrorInfo.h"
#include "clientruntime/RetryQuotaRepository.h"
#include "clientruntime/RetryStrategy.h"
#include "clientruntime/RetryStrategyOptions.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/Clock.h"
#include "platform/async/Task.h"
#include "platform/core/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace clientruntime {

// The retry strategy that generated operations make for each call: a quota per partition that every retry pays
// into (so far as it holds the cost), at most options.maxRetriesBase retries, the options' back-off or the
// service's retry-after hint before each retry, and in the adaptive mode the partition's client-side rate limiter
// pacing every attempt. A value: copies share the quota repository. The waits go through |sleeper|, outside every
// lock, so a waiting call holds up no other.
class DefaultRetryStrategy final : public RetryStrategy {
public:
    using Token = DefaultRetryToken;
    // Waits the seconds given (returning at once for none or fewer), or fails.
    using Sleeper = std::function<platform::async::Task<void>(double seconds)>;

    class Error : public platform::core::Error {
    public:
        enum class Case { insufficientQuota };

        [[nodiscard]] static Error insufficientQuota() { return Error(Case::insufficientQuota); }

        [[nodiscard]] Case errorCase() const { return case_; }
        [[nodiscard]] std::string description() const override { return "The retry quota is exhausted"; }

        bool operator==(const Error &other) const { return case_ == other.case_; }

    private:
        explicit Error(Case errorCase) : case_(errorCase) {}

        Case case_;
    };

    // The call's |cancellation| ends a wait with platform::async::CancellationError; |clock| (which outlives the
    // strategy's tasks) times the waits.
    explicit DefaultRetryStrategy(
        RetryStrategyOptions options,
        platform::async::CancellationToken cancellation = platform::async::CancellationToken::none(),
        platform::async::Clock &clock = platform::async::Clock::system());

    // Sleeps on |clock| for the seconds given in whole nanoseconds, the fraction dropped; fails as soon as
    // |cancellation| is cancelled, and with ClientError::invalidValue for a delay that is no number of nanoseconds
    // (see sleepNanoseconds).
    [[nodiscard]] static Sleeper
    defaultSleeper(platform::async::Clock &clock, platform::async::CancellationToken cancellation);
    // |seconds| as whole nanoseconds: 0 for 0 or fewer; ClientError::invalidValue "Invalid retry delay" for NaN,
    // infinity and anything beyond 2^64 - 1 nanoseconds (about 584 years), which only a retry-after hint can ask.
    [[nodiscard]] static std::uint64_t sleepNanoseconds(double seconds);

    [[nodiscard]] const RetryStrategyOptions &options() const { return quotaRepository_->options(); }
    [[nodiscard]] const std::shared_ptr<RetryQuotaRepository> &quotaRepository() const { return quotaRepository_; }
    [[nodiscard]] const Sleeper &sleeper() const { return sleeper_; }
    void setSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }

    // A token of the partition's quota, after the rate limiter's wait (adaptive mode).
    [[nodiscard]] platform::async::Task<std::shared_ptr<RetryToken>>
    acquireInitialRetryToken(std::string tokenScope) override;
    // Counts the retry and throws RetryError::maxAttemptsReached past maxRetriesBase (the quota untouched); takes
    // the retry's cost or throws Error::insufficientQuota (nothing taken); tells the rate limiter (adaptive mode)
    // and waits the hint or the back-off plus the limiter's delay. A failed wait is thrown, the cost staying taken.
    [[nodiscard]] platform::async::Task<void>
    refreshRetryTokenForRetry(std::shared_ptr<RetryToken> tokenToRenew, RetryErrorInfo errorInfo) override;
    // Gives the quota back the last retry's cost, or 1 for a call that made none.
    [[nodiscard]] platform::async::Task<void> recordSuccess(std::shared_ptr<RetryToken> token) override;

private:
    std::shared_ptr<RetryQuotaRepository> quotaRepository_;
    Sleeper sleeper_;
};

} // namespace clientruntime
