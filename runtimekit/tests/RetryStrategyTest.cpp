// The standard retry strategy over one loop: tokens acquired, scheduled and recorded per partition, the two refusals
// (retries spent, budget spent), the scale factor as C takes it, the random closure's life and the shutdown callback.
#include "support/NetworkTestSupport.h"

#include "runtimekit/RetryStrategy.h"

#include <tazu/io/io.h>
#include <tazu/io/retry_strategy.h>

#include <cmath>
#include <limits>

namespace runtimekit::retrystrategytest {
namespace {

using testsupport::await;
using testsupport::errorCodeOf;
using testsupport::kWait;
using testsupport::ShutdownProbe;

class RetryStrategyTest : public ::testing::Test {
protected:
    // Backoff of whole milliseconds without jitter: the retries here fire within a few milliseconds.
    std::shared_ptr<RetryStrategy> strategy(int capacity, int maxRetries, std::function<void()> shutdown = {}) {
        return std::make_shared<RetryStrategy>(
            group, capacity, maxRetries, 0.001, ExponentialBackoffJitterMode::none, nullptr, std::move(shutdown));
    }
    EventLoopGroup group{1};
};

TEST(RetryStrategyScaleFactor, ReachesCInWholeMillisecondsRoundedHalfAway) {
    // The C strategy logs the options it was given; the loops go before the capture does.
    httptest::CapturingLogger log(TAZU_LL_INFO);
    ShutdownProbe groupShutdown;
    {
        EventLoopGroup group(1, groupShutdown.callback());
        const std::pair<double, const char *> kCases[] = {
            {0.025, "scale factor: 25 "}, {0.0015, "scale factor: 2 "}, {0.0004, "scale factor: 0 "}};
        for (const auto &[seconds, logged] : kCases) {
            SCOPED_TRACE(seconds);
            RetryStrategy made(group, 500, 3, seconds, ExponentialBackoffJitterMode::defaultMode);
            EXPECT_TRUE(log.contains(logged)) << log.joined();
        }
    }
    ASSERT_TRUE(groupShutdown.done.wait(kWait));
}

TEST_F(RetryStrategyTest, ValuesTheCOptionsCannotHoldFailAndNeverCallBack) {
    struct Case {
        const char *name;
        int capacity;
        int maxRetries;
        double scaleFactor;
    };
    const Case kCases[] = {
        {"scale factor not a number", 500, 3, std::nan("")},
        {"scale factor infinite", 500, 3, std::numeric_limits<double>::infinity()},
        {"scale factor below 0 ms", 500, 3, -0.0006},
        {"scale factor of 2^32 ms", 500, 3, 4294967.2955},
        {"negative capacity", -1, 3, 0.025},
        {"negative retries", 500, -1, 0.025},
        {"64 retries, which C refuses", 500, 64, 0.025},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ShutdownProbe shutdown;
        EXPECT_EQ(
            errorCodeOf([&] {
                RetryStrategy made(
                    group,
                    c.capacity,
                    c.maxRetries,
                    c.scaleFactor,
                    ExponentialBackoffJitterMode::none,
                    {},
                    shutdown.callback());
            }),
            TAZU_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(shutdown.runs, 0);
    }
    // The largest factor C holds is taken.
    RetryStrategy largest(group, 500, 3, 4294967.2954, ExponentialBackoffJitterMode::none);
}

TEST_F(RetryStrategyTest, EachRetryHandsANewTokenUntilTheLastThenMaxRetriesExceeded) {
    ShutdownProbe shutdown;
    std::shared_ptr<RetryStrategy> retries = strategy(500, 2, shutdown.callback());
    std::shared_ptr<RetryToken> first = await(retries->acquireToken("service"));
    ASSERT_NE(first->rawValue(), nullptr);
    std::shared_ptr<RetryToken> second = await(retries->scheduleRetry(first, RetryError::transient));
    EXPECT_EQ(second->rawValue(), first->rawValue()) << "one C token for the attempt sequence";
    // The token handed back holds a reference of its own.
    first.reset();
    std::shared_ptr<RetryToken> third = await(retries->scheduleRetry(second, RetryError::serverError));
    second.reset();
    EXPECT_EQ(errorCodeOf(retries->scheduleRetry(third, RetryError::throttling)), TAZU_IO_MAX_RETRIES_EXCEEDED);
    retries->recordSuccess(*third);
    third.reset();
    retries.reset();
    ASSERT_TRUE(shutdown.done.wait(kWait));
    EXPECT_EQ(shutdown.runs, 1);
}

TEST_F(RetryStrategyTest, ASpentPartitionRefusesWithPermissionDeniedUntilASuccessIsRecorded) {
    // A transient retry costs 10: a capacity of 10 pays for one.
    std::shared_ptr<RetryStrategy> retries = strategy(10, 5);
    std::shared_ptr<RetryToken> spender = await(retries->acquireToken("spent"));
    std::shared_ptr<RetryToken> retried = await(retries->scheduleRetry(spender, RetryError::transient));
    EXPECT_EQ(errorCodeOf(retries->scheduleRetry(retried, RetryError::transient)), TAZU_IO_RETRY_PERMISSION_DENIED);
    // The partition is named by the text up to its first NUL byte; another partition has its own budget.
    std::shared_ptr<RetryToken> sameBucket = await(retries->acquireToken(std::string("spent\0other", 11)));
    EXPECT_EQ(errorCodeOf(retries->scheduleRetry(sameBucket, RetryError::throttling)), TAZU_IO_RETRY_PERMISSION_DENIED);
    std::shared_ptr<RetryToken> elsewhere = await(retries->acquireToken("elsewhere"));
    (void)await(retries->scheduleRetry(elsewhere, RetryError::throttling));
    std::shared_ptr<RetryToken> unnamed = await(retries->acquireToken());
    EXPECT_EQ(errorCodeOf(retries->scheduleRetry(unnamed, RetryError::clientError)), TAZU_IO_RETRY_PERMISSION_DENIED);
    // The success gives the last retry's cost back.
    retries->recordSuccess(*retried);
    (void)await(retries->scheduleRetry(sameBucket, RetryError::throttling));
}

TEST_F(RetryStrategyTest, TheRandomClosureLivesUntilTheStrategyHasShutDown) {
    auto draws = std::make_shared<std::atomic<int>>(0);
    std::weak_ptr<std::atomic<int>> watched = draws;
    ShutdownProbe shutdown;
    auto retries = std::make_shared<RetryStrategy>(
        group,
        500,
        3,
        0.001,
        ExponentialBackoffJitterMode::full,
        [draws] {
            ++*draws;
            return std::uint64_t{0};
        },
        shutdown.callback());
    draws.reset();
    std::shared_ptr<RetryToken> token = await(retries->acquireToken());
    token = await(retries->scheduleRetry(token, RetryError::transient));
    EXPECT_EQ(*watched.lock(), 1);
    // The token keeps the C strategy, and with it the closure, after the facade object has gone: C still draws.
    retries.reset();
    iotest::Signal ready;
    ASSERT_EQ(
        tazu_retry_strategy_schedule_retry(
            token->rawValue(),
            TAZU_RETRY_ERROR_TYPE_TRANSIENT,
            [](tazu_retry_token *, int, void *signal) { static_cast<iotest::Signal *>(signal)->set(); },
            &ready),
        0);
    ASSERT_TRUE(ready.wait(kWait));
    EXPECT_EQ(*watched.lock(), 2);
    EXPECT_EQ(shutdown.runs, 0);
    token.reset();
    ASSERT_TRUE(shutdown.done.wait(kWait));
    EXPECT_TRUE(iotest::Signal::waitFor([&] { return watched.expired(); }, kWait));
    EXPECT_EQ(shutdown.runs, 1);
}

} // namespace
} // namespace runtimekit::retrystrategytest
