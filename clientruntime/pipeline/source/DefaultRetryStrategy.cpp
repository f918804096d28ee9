/*
 * Paces retries through tokens. A caller acquires a token, refreshes it before each retry and
 * records success with it at the end; the token carries the retry count and the quota of its
 * scope. A refresh fails when the retries are used up or the quota cannot pay, and otherwise waits
 * for the backoff plus the rate limiter's delay. The public methods hand their arguments to the
 * coroutines, which do the work.
 */
#include "clientruntime/DefaultRetryStrategy.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/RetryError.h"

#include "LongSleep.h"

#include "platform/logging/LoggingSystem.h"

#include <algorithm>
#include <chrono>

namespace clientruntime {

namespace {

using platform::async::CancellationToken;
using platform::async::Clock;
using platform::async::Task;

Task<void> sleep(Clock &clock, CancellationToken cancellation, double seconds) {
    return detail::sleepNanoseconds(clock, DefaultRetryStrategy::sleepNanoseconds(seconds), std::move(cancellation));
}

// No limiter, a limiter not yet enabled and a token available at once all come out as a delay of
// 0.
double rateLimiterDelay(const std::shared_ptr<ClientSideRateLimiter> &limiter) {
    return limiter ? limiter->acquireToken(1.0).value_or(0.0) : 0.0;
}

// The coroutines take everything by value, so that a task outlives the strategy value it came from.
Task<std::shared_ptr<RetryToken>> acquire(
    std::shared_ptr<RetryQuotaRepository> repository, DefaultRetryStrategy::Sleeper sleeper, std::string tokenScope) {
    std::shared_ptr<RetryQuota> quota = repository->quota(tokenScope);
    co_await sleeper(rateLimiterDelay(quota->rateLimiter()));
    co_return std::make_shared<DefaultRetryToken>(std::move(quota));
}

Task<void> refresh(
    std::shared_ptr<RetryQuotaRepository> repository,
    DefaultRetryStrategy::Sleeper sleeper,
    std::shared_ptr<DefaultRetryToken> token,
    RetryErrorInfo errorInfo) {
    const RetryStrategyOptions &options = repository->options();
    // A hint from the error takes the place of the backoff. The backoff is computed from the count
    // before it is raised below.
    const double delay = errorInfo.retryAfterHint
                             ? *errorInfo.retryAfterHint
                             : options.backoffStrategy()->computeNextBackoffDelay(token->retryCount());
    token->setRetryCount(token->retryCount() + 1);
    // The count is raised before this check: with a limit of 2, a token at 0 passes two refreshes,
    // and the third, at count 3, throws.
    if (token->retryCount() > options.maxRetriesBase()) {
        throw RetryError::maxAttemptsReached();
    }
    const std::shared_ptr<RetryQuota> &quota = token->quota();
    const std::optional<std::int64_t> cost = quota->takeRetryCost(errorInfo.isTimeout);
    if (!cost) {
        throw DefaultRetryStrategy::Error::insufficientQuota();
    }
    // Kept on the token, since succeed returns this amount to the quota.
    token->setCapacityAmount(cost);
    double limiterDelay = 0.0;
    if (const std::shared_ptr<ClientSideRateLimiter> &limiter = quota->rateLimiter()) {
        // The rate is updated before a token is taken, so the new rate already decides this delay.
        limiter->updateSendingRate(errorInfo.errorType == RetryErrorType::throttling);
        limiterDelay = rateLimiterDelay(limiter);
    }
    co_await sleeper(limiterDelay + delay);
}

Task<void> succeed(std::shared_ptr<DefaultRetryToken> token) {
    token->quota()->returnCapacity(token->capacityAmount());
    co_return;
}

// A null token, or one of another type, ends in fatalError, because the retry count and the quota
// can be read only from the type that acquire hands out.
std::shared_ptr<DefaultRetryToken> ownToken(std::shared_ptr<RetryToken> token) {
    auto own = std::dynamic_pointer_cast<DefaultRetryToken>(std::move(token));
    if (!own) {
        platform::logging::fatalError("DefaultRetryStrategy was given a retry token it did not hand out");
    }
    return own;
}

} // namespace

DefaultRetryStrategy::DefaultRetryStrategy(
    RetryStrategyOptions options, platform::async::CancellationToken cancellation, platform::async::Clock &clock)
    : quotaRepository_(std::make_shared<RetryQuotaRepository>(std::move(options))),
      sleeper_(defaultSleeper(clock, std::move(cancellation))) {}

DefaultRetryStrategy::Sleeper
DefaultRetryStrategy::defaultSleeper(platform::async::Clock &clock, platform::async::CancellationToken cancellation) {
    // The clock is captured by reference, so it must outlive the strategy and each copy of the
    // sleeper, including those held by running tasks. The cancellation token is copied for each
    // sleep.
    return [&clock, cancellation = std::move(cancellation)](double seconds) {
        return sleep(clock, cancellation, seconds);
    };
}

// Turns seconds into whole nanoseconds, 1.5 becoming 1500000000. Zero and negative delays mean no
// wait; NaN passes this first test and is caught by the range check.
std::uint64_t DefaultRetryStrategy::sleepNanoseconds(double seconds) {
    if (seconds <= 0) {
        return 0;
    }
    const double nanoseconds = seconds * 1e9;
    // 2^64: NaN, infinity and whatever rounds to 2^64 or beyond fail the comparison.
    if (!(nanoseconds < 18446744073709551616.0)) {
        throw ClientError::invalidValue("Invalid retry delay");
    }
    // The range check has to come first, because converting a double that does not fit the integer
    // type is undefined behaviour.
    return static_cast<std::uint64_t>(nanoseconds);
}

Task<std::shared_ptr<RetryToken>> DefaultRetryStrategy::acquireInitialRetryToken(std::string tokenScope) {
    return acquire(quotaRepository_, sleeper_, std::move(tokenScope));
}

Task<void>
DefaultRetryStrategy::refreshRetryTokenForRetry(std::shared_ptr<RetryToken> tokenToRenew, RetryErrorInfo errorInfo) {
    // ownToken runs within this call, before the coroutine is created, so a foreign token is
    // noticed here and not when the task is awaited.
    return refresh(quotaRepository_, sleeper_, ownToken(std::move(tokenToRenew)), errorInfo);
}

Task<void> DefaultRetryStrategy::recordSuccess(std::shared_ptr<RetryToken> token) {
    return succeed(ownToken(std::move(token)));
}

} // namespace clientruntime
