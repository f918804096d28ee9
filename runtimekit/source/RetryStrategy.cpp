/*
 * Wraps the C standard retry strategy with exponential backoff and turns its completion callbacks
 * into awaitable tasks. To acquire a token or schedule a retry, a task hands C a continuation core
 * as user data, and the matching callback takes that core back and completes it with a RetryToken.
 * A RetryToken owns one C reference to its token and releases it when destroyed. The random source
 * and the shutdown callback belong to a shutdown core that C keeps a reference to, so they can
 * outlive the RetryStrategy object.
 */
#include "runtimekit/RetryStrategy.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/Box.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/ContinuationCore.h"
#include "runtimekit/EventLoopGroup.h"
#include "runtimekit/ShutdownCallbackCore.h"

#include <platform/core/CallbackGuard.h>

#include <tazu/io/retry_strategy.h>

namespace runtimekit {

using platform::async::Task;

namespace {

using Token = std::shared_ptr<RetryToken>;
using RandomBox = Box<std::function<std::uint64_t()>>;

// The box is only peeked at, not taken, because C may ask for random numbers many times over the
// strategy's life.
std::uint64_t generateRandom(void *userData) {
    return platform::core::guardCallback(
        "RetryStrategy::generateRandom", std::uint64_t{0}, [userData] { return RandomBox::peek(userData).contents(); });
}

void onTokenAcquired(tazu_retry_strategy *, int errorCode, tazu_retry_token *token, void *userData) {
    platform::core::guardCallback("RetryStrategy::onTokenAcquired", [&] {
        // C hands the token's reference over with it.
        ContinuationCore<Token>::takeRetained(userData)->complete(
            errorCode, [token] { return std::make_shared<RetryToken>(token); });
    });
}

void onRetryReady(tazu_retry_token *token, int errorCode, void *userData) {
    platform::core::guardCallback("RetryStrategy::onRetryReady", [&] {
        ContinuationCore<Token>::takeRetained(userData)->complete(errorCode, [token] {
            // ~RetryToken gives one reference back, so the new wrapper needs one of its own;
            // without this the token's count would drop one too low.
            tazu_retry_token_acquire(token);
            return std::make_shared<RetryToken>(token);
        });
    });
}

// Checks the sign before the cast because a negative int wraps when made unsigned: -1 as a 64-bit
// size_t would be 18446744073709551615.
template <typename T> T nonNegative(int value, const char *what) {
    if (value < 0) {
        throw CommonRunTimeError(CRTError(TAZU_ERROR_INVALID_ARGUMENT, std::string(what) + " is negative."));
    }
    return static_cast<T>(value);
}

} // namespace

RetryToken::~RetryToken() {
    tazu_retry_token_release(rawValue_);
}

RetryStrategy::RetryStrategy(
    const EventLoopGroup &eventLoopGroup,
    int initialBucketCapacity,
    int maxRetries,
    double backOffScaleFactor,
    ExponentialBackoffJitterMode jitterMode,
    std::function<std::uint64_t()> generateRandom,
    std::function<void()> shutdownCallback) {
    // The factor comes in seconds and C wants whole milliseconds: 0.5 becomes 500. The optional is
    // empty when the result does not fit.
    std::optional<std::uint32_t> scaleFactorMs = roundedWholeNumber<std::uint32_t>(backOffScaleFactor * 1000.0);
    if (!scaleFactorMs) {
        throw CommonRunTimeError(CRTError(
            TAZU_ERROR_INVALID_ARGUMENT, "The backoff scale factor is not 0 to 4294967295 whole milliseconds."));
    }
    tazu_standard_retry_options options{};
    options.initial_bucket_capacity = nonNegative<std::size_t>(initialBucketCapacity, "The initial bucket capacity");
    tazu_exponential_backoff_retry_options &backoff = options.backoff_retry_options;
    backoff.max_retries = nonNegative<std::size_t>(maxRetries, "The maximum number of retries");
    backoff.el_group = eventLoopGroup.rawValue();
    backoff.backoff_scale_factor_ms = *scaleFactorMs;
    // The cast keeps the number, so the enumerators must have the same values as the C ones.
    backoff.jitter_mode = static_cast<tazu_exponential_backoff_jitter_mode>(jitterMode);

    // The closure's box lives with the shutdown core, so until the C strategy has shut down.
    auto randomBox = std::make_shared<RandomBox>(std::move(generateRandom));
    // With no generator given, both fields keep the null they got from the empty initializer.
    if (randomBox->contents) {
        backoff.generate_random_impl = runtimekit::generateRandom;
        // Taken before the shared pointer is moved below; the move leaves the box at the same
        // address.
        backoff.generate_random_user_data = randomBox.get();
    }
    auto core = ShutdownCallbackCore::make(std::move(shutdownCallback), std::move(randomBox));
    // A named local, because the options store its address and it must still exist when the
    // strategy is created.
    tazu_shutdown_callback_options shutdownOptions = core->retainedShutdownOptions();
    backoff.shutdown_options = &shutdownOptions;
    rawValue_ = tazu_retry_strategy_new_standard(processAllocator(), &options);
    // No strategy exists to run the shutdown callback, so the reference retained for C has to be
    // taken back here.
    if (rawValue_ == nullptr) {
        ShutdownCallbackCore::throwAfterFailedConstruction(shutdownOptions.shutdown_callback_user_data);
    }
}

RetryStrategy::~RetryStrategy() {
    tazu_retry_strategy_release(rawValue_);
}

Task<Token> RetryStrategy::acquireToken(std::optional<std::string> partitionId) {
    co_return co_await awaitCCompletion<Token>([&](void *userData) {
        // The C strategy keys its buckets by the name as a C string.
        tazu_byte_cursor partition{};
        // A name is read up to its first NUL, so "a\0b" selects the same bucket as "a". No name at
        // all is passed as a null pointer, not as an empty cursor.
        if (partitionId) {
            partition = tazu_byte_cursor_from_c_str(partitionId->c_str());
        }
        return tazu_retry_strategy_acquire_retry_token(
            rawValue_, partitionId ? &partition : nullptr, onTokenAcquired, userData, 0);
    });
}

Task<Token> RetryStrategy::scheduleRetry(std::shared_ptr<RetryToken> token, RetryError errorType) {
    if (!token) {
        throw CommonRunTimeError(CRTError(TAZU_ERROR_INVALID_ARGUMENT, "There is no token to retry."));
    }
    co_return co_await awaitCCompletion<Token>([&](void *userData) {
        // The coroutine's own token parameter keeps the C token alive until the retry is ready.
        return tazu_retry_strategy_schedule_retry(
            token->rawValue(), static_cast<tazu_retry_error_type>(errorType), onRetryReady, userData);
    });
}

void RetryStrategy::recordSuccess(const RetryToken &token) {
    (void)tazu_retry_token_record_success(token.rawValue());
}

} // namespace runtimekit
