#pragma once

#include "runtimekit/RetryToken.h"

#include <platform/async/Task.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct tazu_retry_strategy;

namespace runtimekit {

class EventLoopGroup;

// The C jitter modes of exponential backoff, passed to C as their values.
enum class ExponentialBackoffJitterMode : std::uint32_t { defaultMode = 0, none = 1, full = 2, decorrelated = 3 };

// The class of the error that failed an attempt, passed to C as its value: a transient error costs its partition
// 10 units of retry budget, throttling and server errors 5, and client errors are never retried.
enum class RetryError : std::uint32_t { transient = 0, throttling = 1, serverError = 2, clientError = 3 };

// The C standard retry strategy: exponential backoff with jitter over a group's loops, and a token bucket per
// partition that limits how much retrying a partition may spend. Retries fire on the group's loops after their
// delay. The C strategy lives until this object and every token have gone; its shutdown callback runs then, once,
// and the random closure lives until that moment.
class RetryStrategy {
public:
    // |backOffScaleFactor| in seconds is rounded to whole milliseconds (0 gives the C default, 500 ms);
    // |generateRandom|, when given, draws the jitter. Throws CommonRunTimeError: TAZU_ERROR_INVALID_ARGUMENT for a
    // negative capacity or count, a scale factor that is not a number of milliseconds from 0 to 2^32 - 1, or 64
    // retries or more; the shutdown callback of a strategy that could not be made never runs.
    RetryStrategy(
        const EventLoopGroup &eventLoopGroup,
        int initialBucketCapacity,
        int maxRetries,
        double backOffScaleFactor,
        ExponentialBackoffJitterMode jitterMode,
        std::function<std::uint64_t()> generateRandom = {},
        std::function<void()> shutdownCallback = {});
    virtual ~RetryStrategy();
    RetryStrategy(const RetryStrategy &) = delete;
    RetryStrategy &operator=(const RetryStrategy &) = delete;

    // A token of the partition named by the text up to its first NUL byte (none: the unnamed partition).
    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<RetryToken>>
    acquireToken(std::optional<std::string> partitionId = std::nullopt);

    // Completes after the backoff delay with a new token for the next attempt (|token| stays valid). Throws
    // CommonRunTimeError when no retry is allowed: TAZU_IO_MAX_RETRIES_EXCEEDED after the last one,
    // TAZU_IO_RETRY_PERMISSION_DENIED when the partition's budget is spent or for a client error.
    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<RetryToken>>
    scheduleRetry(std::shared_ptr<RetryToken> token, RetryError errorType);

    // The attempt of |token| succeeded: what its last retry cost goes back to its partition's budget.
    virtual void recordSuccess(const RetryToken &token);

    [[nodiscard]] tazu_retry_strategy *rawValue() const { return rawValue_; }

private:
    tazu_retry_strategy *rawValue_;
};

} // namespace runtimekit
