/*
 * Drives a retry strategy through scripted calls (acquire a token, refresh it after a failure,
 * record a success) and checks the outcomes, the waits asked for and the quota left. The table
 * tests swap in a sleeper that records nanoseconds and returns, and a settable clock for the rate
 * limiter, so no real time passes. A concurrency test then runs 64 calls on a pool against one
 * quota, and a fixture keeps the default sleeper but puts it over a manual clock that the test
 * advances. The token from the acquire is handed to the later steps of the same call, because it
 * carries the retry count and the quota.
 */
#include "clientruntime/DefaultRetryStrategy.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/ExponentialBackoffStrategy.h"
#include "clientruntime/RetryError.h"

#include "platform/async/CancellationError.h"
#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <latch>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace clientruntime;
using namespace std::chrono_literals;
using platform::async::CancellationError;
using platform::async::CancellationToken;
using platform::async::ManualClock;
using platform::async::runMainUntil;
using platform::async::syncWait;
using platform::async::Task;
using platform::async::ThreadPool;
using Mode = RetryStrategyOptions::RateLimitingMode;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A back-off whose draws are always |draw|: min(20, draw * 2^attempt) seconds.
RetryStrategyOptions options(
    std::int64_t maxRetriesBase,
    std::int64_t availableCapacity,
    std::int64_t maxCapacity,
    Mode mode = Mode::standard,
    double draw = 0.5) {
    auto backoff = std::make_shared<ExponentialBackoffStrategy>();
    // The draw is captured by value, so the function stays usable after this returns. A draw of
    // 0.5 gives waits of 0.5, 1 and 2 s; a draw of 1.0 gives 1, 2, 4, 8, 16 and then 20 s.
    backoff->random = [draw] { return draw; };
    return RetryStrategyOptions(std::move(backoff), maxRetriesBase, availableCapacity, maxCapacity, mode);
}

RetryErrorInfo info(RetryErrorType type, std::optional<double> hint = std::nullopt, bool isTimeout = false) {
    return RetryErrorInfo{type, hint, isTimeout};
}

// What each wait would have lasted, in the nanoseconds that the default sleeper waits (so a delay that it refuses
// fails here too), without waiting.
struct Sleeps {
    // Guards the vector, because the pool test records from several threads at once.
    std::mutex mutex;
    std::vector<std::uint64_t> nanoseconds;
};

// Both parameters are taken by value so that the coroutine frame owns them. The conversion comes
// before the push, so a refused delay throws out of the task and leaves no entry: the NaN case
// expects just the 0 of its acquire.
Task<void> recordSleep(std::shared_ptr<Sleeps> sleeps, double seconds) {
    const std::uint64_t nanoseconds = DefaultRetryStrategy::sleepNanoseconds(seconds);
    std::lock_guard hold(sleeps->mutex);
    sleeps->nanoseconds.push_back(nanoseconds);
    co_return;
}

// The closure holds its own reference to the recorder, which therefore lives as long as the
// strategy keeps the sleeper.
DefaultRetryStrategy::Sleeper recording(const std::shared_ptr<Sleeps> &sleeps) {
    return [sleeps](double seconds) { return recordSleep(sleeps, seconds); };
}

// The cast drops a fraction. The table's values, such as 0.5 and 2.5, come out exact: 500000000
// and 2500000000.
constexpr std::uint64_t ns(double seconds) {
    return static_cast<std::uint64_t>(seconds * 1e9);
}

enum class Op { acquire, refresh, success };
enum class Want { ok, maxAttempts, insufficientQuota, invalidDelay };

// One entry of a case's script. errorInfo matters to a refresh; run does not look at it for the
// other two operations.
struct Step {
    Op op;
    RetryErrorInfo errorInfo{};
    Want want = Want::ok;
    double at = 100.0; // the rate limiter's clock while the step runs
};

Step acquire(double at = 100.0) {
    return Step{Op::acquire, {}, Want::ok, at};
}
Step refresh(RetryErrorInfo errorInfo, Want want = Want::ok, double at = 100.0) {
    return Step{Op::refresh, errorInfo, want, at};
}
Step success() {
    return Step{Op::success};
}

// Serves failure messages. The switch has no default, so a compiler can warn about an enumerator
// without a case; the return after it covers values outside the enum.
const char *wantName(Want want) {
    switch (want) {
        case Want::ok:
            return "ok";
        case Want::maxAttempts:
            return "maxAttemptsReached";
        case Want::insufficientQuota:
            return "insufficientQuota";
        case Want::invalidDelay:
            return "Invalid retry delay";
    }
    return "?";
}

// Runs one step of a call; the outcome as a Want.
Want run(DefaultRetryStrategy &strategy, std::shared_ptr<RetryToken> &token, const Step &step) {
    // Each kind of refusal becomes one Want, so a table can expect it like any other result. An
    // exception of another type escapes and fails the test. The error's case and text are checked
    // here too, once for all tables.
    try {
        switch (step.op) {
            case Op::acquire:
                // The new token replaces the caller's, so after a second acquire in one script the
                // later steps and the final retry count concern the newer call.
                token = syncWait(strategy.acquireInitialRetryToken("us-west-2"));
                break;
            case Op::refresh:
                // The token is updated in place: no new one is taken from the result, and the
                // retry count is later read from this same object.
                syncWait(strategy.refreshRetryTokenForRetry(token, step.errorInfo));
                break;
            case Op::success:
                syncWait(strategy.recordSuccess(token));
                break;
        }
    } catch (const RetryError &) {
        return Want::maxAttempts;
    } catch (const DefaultRetryStrategy::Error &error) {
        EXPECT_EQ(error.errorCase(), DefaultRetryStrategy::Error::Case::insufficientQuota);
        return Want::insufficientQuota;
    } catch (const ClientError &error) {
        EXPECT_EQ(error.errorCase(), ClientError::Case::invalidValue);
        EXPECT_EQ(error.message(), "Invalid retry delay");
        return Want::invalidDelay;
    }
    return Want::ok;
}

// The tables rest on these costs: an ordinary retry takes 5 from the quota and a time-out 10. A
// refused refresh takes nothing when the quota or the attempts run out, yet it still raises the
// token's retry count. That is why two retries and one refusal end at 500 - 5 - 5 = 490 with a
// count of 3.
TEST(DefaultRetryStrategy, RetriesCountQuotasAndWaitAsTheyShould) {
    using T = RetryErrorType;
    struct Case {
        const char *name;
        RetryStrategyOptions options;
        std::vector<Step> steps;
        // One entry for each wait that was asked for, including the 0 of an acquire that need not
        // wait. A refused refresh adds none.
        std::vector<std::uint64_t> wantSleeps;
        // Read from the "us-west-2" quota after the last step.
        std::int64_t wantCapacity;
        std::int64_t wantRetryCount; // of the last call's token
    };
    // Some rows worked out. Time-out: 400 - 5 - 10 = 385, and the success gives back 10, so 395.
    // Hint: the attempts go on counting under it, so after the first 3 s the back-off is 0.5 * 2 =
    // 1 s, then 2 s. Twenty seconds: the sixth and seventh waits would be 32 and 64 s and are cut
    // to 20, and seven retries cost 35, leaving 465. Adaptive: 0.5 s of back-off plus 2 s for the
    // limiter make 2.5, then 1 + 3 make 4.
    const Case cases[] = {
        {"maxRetriesBase 2: the third refresh is refused before the quota is touched",
         options(2, 500, 500),
         {acquire(),
          refresh(info(T::transient)),
          refresh(info(T::serverError)),
          refresh(info(T::transient), Want::maxAttempts)},
         {0, ns(0.5), ns(1.0)},
         490,
         3},
        {"maxRetriesBase 0 allows no retry",
         options(0, 500, 500),
         {acquire(), refresh(info(T::throttling), Want::maxAttempts)},
         {0},
         500,
         1},
        {"a time-out costs 10, and the success gives back the last retry's cost, not the sum",
         options(3, 400, 500),
         {acquire(), refresh(info(T::transient)), refresh(info(T::transient, std::nullopt, true)), success()},
         {0, ns(0.5), ns(1.0)},
         395,
         2},
        {"a quota of 4 refuses an ordinary retry and keeps its 4",
         options(3, 4, 4),
         {acquire(), refresh(info(T::transient), Want::insufficientQuota)},
         {0},
         4,
         1},
        {"a quota of 9 pays for an ordinary retry, then refuses a time-out's",
         options(3, 9, 9),
         {acquire(),
          refresh(info(T::transient)),
          refresh(info(T::transient, std::nullopt, true), Want::insufficientQuota)},
         {0, ns(0.5)},
         4,
         2},
        {"a call without retries gives back 1, so a full quota stays full",
         options(3, 500, 500),
         {acquire(), success(), acquire(), success()},
         {0, 0},
         500,
         0},
        {"a call without retries gives back 1 to a quota below its maximum",
         options(3, 498, 500),
         {acquire(), success(), acquire(), success()},
         {0, 0},
         500,
         0},
        {"the maximum is the larger of the two capacities",
         options(3, 500, 100),
         {acquire(), refresh(info(T::transient)), success(), acquire(), success()},
         {0, ns(0.5), 0},
         500,
         0},
        {"two calls of one strategy and partition share one quota",
         options(3, 500, 500),
         {acquire(), refresh(info(T::transient)), acquire(), refresh(info(T::transient))},
         {0, ns(0.5), 0, ns(0.5)},
         490,
         1},
        {"a 3-second hint replaces the back-off whatever the attempt",
         options(5, 500, 500),
         {acquire(),
          refresh(info(T::throttling, 3.0)),
          refresh(info(T::transient)),
          refresh(info(T::transient)),
          refresh(info(T::transient, 3.0))},
         {0, ns(3.0), ns(1.0), ns(2.0), ns(3.0)},
         480,
         4},
        {"a hint of 0 or less does not wait",
         options(3, 500, 500),
         {acquire(), refresh(info(T::transient, 0.0)), refresh(info(T::transient, -1.0))},
         {0, 0, 0},
         490,
         2},
        {"standard mode never waits to acquire, throttled or not",
         options(3, 500, 500),
         {acquire(), refresh(info(T::throttling)), refresh(info(T::throttling)), acquire(), acquire()},
         {0, ns(0.5), ns(1.0), 0, 0},
         490,
         0},
        {"the back-off stops growing at 20 seconds",
         options(8, 500, 500, Mode::standard, 1.0),
         {acquire(),
          refresh(info(T::transient)),
          refresh(info(T::transient)),
          refresh(info(T::transient)),
          refresh(info(T::transient)),
          refresh(info(T::transient)),
          refresh(info(T::transient)),
          refresh(info(T::transient))},
         {0, ns(1), ns(2), ns(4), ns(8), ns(16), ns(20), ns(20)},
         465,
         7},
        // The limiter, made at 100.0: the throttled failure enables it with fill rate 0.5 and an empty bucket, so
        // the retry waits 2 s for its token besides the back-off; a second later the bucket is at -0.5 (3 s to
        // go), and the next call's first attempt waits for the next token (5 s).
        {"adaptive mode: after a throttled failure the limiter paces retries and first attempts",
         options(3, 500, 500, Mode::adaptive),
         {acquire(100.0),
          refresh(info(T::throttling), Want::ok, 100.0),
          refresh(info(T::transient), Want::ok, 101.0),
          acquire(101.0)},
         {0, ns(2.5), ns(4.0), ns(5.0)},
         490,
         0},
        {"adaptive mode: failures that are not throttled leave the limiter disabled",
         options(3, 500, 500, Mode::adaptive),
         {acquire(100.0),
          refresh(info(T::transient), Want::ok, 100.2),
          refresh(info(T::serverError), Want::ok, 101.7),
          acquire(102.0)},
         {0, ns(0.5), ns(1.0), 0},
         490,
         0},
        // A hint that is no number of nanoseconds fails the wait; the cost is taken by then.
        {"a NaN hint fails the wait",
         options(3, 500, 500),
         {acquire(), refresh(info(T::throttling, kNaN), Want::invalidDelay)},
         {0},
         495,
         1},
        {"an infinite hint fails the wait",
         options(3, 500, 500),
         {acquire(), refresh(info(T::throttling, kInfinity), Want::invalidDelay)},
         {0},
         495,
         1},
        {"a hint of 1e300 seconds fails the wait",
         options(3, 500, 500),
         {acquire(), refresh(info(T::throttling, 1e300), Want::invalidDelay)},
         {0},
         495,
         1},
        {"a hint of -infinity does not wait",
         options(3, 500, 500),
         {acquire(), refresh(info(T::throttling, -kInfinity))},
         {0, 0},
         495,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new strategy for each case, so that neither the quota nor the limiter's state carries
        // over from the row before.
        DefaultRetryStrategy strategy(c.options);
        const auto sleeps = std::make_shared<Sleeps>();
        strategy.setSleeper(recording(sleeps));
        // Starts at the first step's time, so a reading taken before the loop sets the clock would
        // already agree with it. The clock function shares ownership of the value and may outlive
        // this iteration.
        auto now = std::make_shared<std::atomic<double>>(c.steps.front().at);
        strategy.quotaRepository()->setRateLimiterClock([now] { return now->load(); });
        std::shared_ptr<RetryToken> token;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // The clock moves before the step runs, so the limiter sees the time between two
            // steps. From 100.0 to 101.0 at a fill rate of 0.5 is half a token, which takes the
            // bucket from -1 to -0.5.
            now->store(c.steps[i].at);
            const Want got = run(strategy, token, c.steps[i]);
            EXPECT_EQ(got, c.steps[i].want) << "step " << i << ": " << wantName(got);
        }
        // The whole list is compared, so an extra or a missing wait fails as well as a wrong one.
        EXPECT_EQ(sleeps->nanoseconds, c.wantSleeps);
        EXPECT_EQ(strategy.quotaRepository()->quota("us-west-2")->availableCapacity(), c.wantCapacity);
        EXPECT_EQ(token->retryCount(), c.wantRetryCount);
    }
}

TEST(DefaultRetryStrategy, QuotasAreKeptPerStrategyAndPartition) {
    // Both strategies are built from the same options, which shows that equal options do not lead
    // to a common quota.
    const RetryStrategyOptions shared = options(3, 500, 500);
    DefaultRetryStrategy first(shared);
    DefaultRetryStrategy second(shared);
    const auto sleeps = std::make_shared<Sleeps>();
    first.setSleeper(recording(sleeps));
    second.setSleeper(recording(sleeps));

    auto token = syncWait(first.acquireInitialRetryToken("us-west-2"));
    syncWait(first.refreshRetryTokenForRetry(token, info(RetryErrorType::transient)));
    EXPECT_EQ(first.quotaRepository()->quota("us-west-2")->availableCapacity(), 495);
    EXPECT_EQ(second.quotaRepository()->quota("us-west-2")->availableCapacity(), 500) << "a separate strategy";
    EXPECT_EQ(first.quotaRepository()->quota("eu-central-1")->availableCapacity(), 500) << "another partition";

    // A copy of a strategy shares its quotas; a token refers to the quota it came from.
    DefaultRetryStrategy copy = first;
    // The shared quota stands at 495 by now, so the copy's retry must take it to 490. A quota of
    // its own would leave the first strategy's at 495.
    auto copied = syncWait(copy.acquireInitialRetryToken("us-west-2"));
    // This compares pointers, so it needs the very same quota object and not one with equal
    // numbers.
    EXPECT_EQ(
        std::static_pointer_cast<DefaultRetryToken>(copied)->quota(), first.quotaRepository()->quota("us-west-2"));
    syncWait(copy.refreshRetryTokenForRetry(copied, info(RetryErrorType::transient)));
    EXPECT_EQ(first.quotaRepository()->quota("us-west-2")->availableCapacity(), 490);
    // Repeated look-ups must give one object. A new one each time would hand every call a full
    // quota.
    EXPECT_EQ(first.quotaRepository()->quota("us-west-2"), first.quotaRepository()->quota("us-west-2"));
}

// Shared by all the calls of the pool test. Each call counts the latch down once, whether it was
// retried or refused, and the counters are atomic because calls on different threads raise them.
struct Calls {
    std::latch ended;
    std::atomic<int> retried{0};
    std::atomic<int> refused{0};
};

// One call that fails once, is retried when the quota allows, and then succeeds.
Task<void> retryOnce(DefaultRetryStrategy &strategy, Calls &calls) {
    auto token = co_await strategy.acquireInitialRetryToken("p");
    // The verdict leaves the try block in a flag, so recordSuccess runs outside it and an error
    // from there cannot be counted as a refusal.
    bool mayRetry = true;
    try {
        co_await strategy.refreshRetryTokenForRetry(token, info(RetryErrorType::transient));
    } catch (const DefaultRetryStrategy::Error &) {
        mayRetry = false;
    }
    // A refused call took nothing from the quota, so it records no success and there is no cost to
    // give back.
    if (mayRetry) {
        ++calls.retried;
        co_await strategy.recordSuccess(token);
    } else {
        ++calls.refused;
    }
    // Must stay the last use of calls and strategy: the count that reaches zero lets the test
    // finish and destroy both.
    calls.ended.count_down();
}

// 64 calls on a pool, each retrying once and then succeeding, on one quota that pays for 20 retries at a time: the
// capacity never leaves [0, maximum], and every retry's cost comes back.
TEST(RetryConcurrency, SixtyFourCallsOnAPoolKeepTheQuotaWithinItsBounds) {
    constexpr int kCalls = 64;
    DefaultRetryStrategy strategy(options(3, 100, 100));
    const auto sleeps = std::make_shared<Sleeps>();
    strategy.setSleeper(recording(sleeps));
    // Fetched before the calls start, so the watcher and the final check look at the same object
    // that the calls draw on.
    const std::shared_ptr<RetryQuota> quota = strategy.quotaRepository()->quota("p");

    std::atomic<bool> watching{true};
    // Until the join, the watcher is the one thread that writes these two, so its separate load
    // and store cannot lose an update.
    std::atomic<std::int64_t> lowest{100};
    std::atomic<std::int64_t> highest{100};
    // Samples the capacity as fast as it can. It may miss a short excursion between two readings,
    // so the exact end value is checked separately.
    std::thread watcher([&] {
        while (watching) {
            const std::int64_t capacity = quota->availableCapacity();
            lowest = std::min(lowest.load(), capacity);
            highest = std::max(highest.load(), capacity);
        }
    });
    const auto pool = ThreadPool::create(8);
    // A std::latch can be neither copied nor moved, so it is built in place from the temporary.
    Calls calls{std::latch(kCalls)};
    for (int i = 0; i < kCalls; ++i) {
        // The tasks hold references to strategy and calls. Waiting on the latch below is what
        // keeps both alive long enough.
        platform::async::spawn(*pool, retryOnce(strategy, calls));
    }
    // The order matters: the watcher samples until the last call has ended, and it is joined
    // before its results are read.
    calls.ended.wait();
    watching = false;
    watcher.join();
    EXPECT_EQ(calls.retried + calls.refused, kCalls);
    // A refusal needs fewer than 5 left of 100, and so 20 retries already paid for. Hence at least
    // 20 succeed, however the threads interleave.
    EXPECT_GE(calls.retried.load(), 20);
    EXPECT_GE(lowest.load(), 0);
    EXPECT_LE(highest.load(), 100);
    // Each retried call took 5 and gave 5 back, so the quota must end exactly where it began.
    EXPECT_EQ(quota->availableCapacity(), 100);
}

// The default sleeper: a strategy over a manual clock, its call run on the pool.
class DefaultRetrySleeper : public ::testing::Test {
protected:
    // Shared by the test and the task on the pool. error is not atomic: it is written before done
    // is set, so the test may read it once it has seen done.
    struct Outcome {
        std::atomic<bool> done{false};
        std::exception_ptr error;
    };

    // The token, the failure and the outcome are taken by value, so the coroutine frame owns them.
    // The strategy is a reference into the fixture, which is why the tests wait for done before
    // they end.
    static Task<void> refresh(
        DefaultRetryStrategy &strategy,
        std::shared_ptr<RetryToken> token,
        RetryErrorInfo errorInfo,
        std::shared_ptr<Outcome> outcome) {
        // The exception is stored so that the test can look at it on its own thread, and done is
        // set on either path.
        try {
            co_await strategy.refreshRetryTokenForRetry(std::move(token), errorInfo);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }

    // Starts a refresh of a fresh call's token with |errorInfo| on the pool.
    std::shared_ptr<Outcome> startRefresh(RetryErrorInfo errorInfo) {
        auto outcome = std::make_shared<Outcome>();
        // The acquire is finished before the refresh is spawned, so the one pending timer that the
        // tests wait for belongs to the refresh.
        auto token = syncWait(strategy_.acquireInitialRetryToken("p"));
        platform::async::spawn(ThreadPool::shared(), refresh(strategy_, std::move(token), errorInfo, outcome));
        return outcome;
    }

    [[nodiscard]] std::int64_t capacity() { return strategy_.quotaRepository()->quota("p")->availableCapacity(); }

    // The clock and the cancellation token are declared before the strategy because it is built
    // from them, and members are initialized in the order of declaration.
    ManualClock clock_;
    CancellationToken cancellation_;
    DefaultRetryStrategy strategy_{options(3, 500, 500), cancellation_, clock_};
};

TEST_F(DefaultRetrySleeper, ResumesOnlyOnceTheClockHasPassedTheDelay) {
    const auto outcome = startRefresh(info(RetryErrorType::throttling, 3.0));
    // The refresh runs on the pool, so its timer may not exist yet. Advancing the clock earlier
    // would spend the time before the delay had begun.
    ASSERT_TRUE(runMainUntil([&] { return clock_.pendingTimers() == 1; }, 10s));
    // One nanosecond short of the 3 s: the timer must still be pending, and the next single
    // nanosecond must release it.
    clock_.advance(3s - 1ns);
    EXPECT_EQ(clock_.pendingTimers(), 1u);
    EXPECT_FALSE(outcome->done);
    clock_.advance(1ns);
    ASSERT_TRUE(runMainUntil([&] { return outcome->done.load(); }, 10s));
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(capacity(), 495);
}

TEST_F(DefaultRetrySleeper, WaitsWholeNanosecondsWithTheFractionDropped) {
    // 2.9e-9 s is 2.9 ns, waited as 2. The first nanosecond must not be enough and the second must
    // be; rounding up would need a third.
    const auto outcome = startRefresh(info(RetryErrorType::throttling, 2.9e-9));
    ASSERT_TRUE(runMainUntil([&] { return clock_.pendingTimers() == 1; }, 10s));
    clock_.advance(1ns);
    EXPECT_FALSE(outcome->done);
    clock_.advance(1ns);
    ASSERT_TRUE(runMainUntil([&] { return outcome->done.load(); }, 10s));
    EXPECT_FALSE(outcome->error);
}

TEST_F(DefaultRetrySleeper, ACancelledWaitFailsTheRefreshWithTheCostTaken) {
    const auto outcome = startRefresh(info(RetryErrorType::throttling, 3600.0));
    ASSERT_TRUE(runMainUntil([&] { return clock_.pendingTimers() == 1; }, 10s));
    // Cancels from a thread of its own, as another part of a program might. The join makes sure
    // that the cancel call has returned before the test goes on.
    std::thread([this] { cancellation_.cancel(); }).join();
    ASSERT_TRUE(runMainUntil([&] { return outcome->done.load(); }, 10s));
    ASSERT_TRUE(outcome->error);
    EXPECT_THROW(std::rethrow_exception(outcome->error), CancellationError);
    // The retry's cost of 5 was taken before the wait began and a cancelled wait does not return
    // it: 500 - 5 = 495.
    EXPECT_EQ(capacity(), 495);
    EXPECT_EQ(clock_.pendingTimers(), 0u) << "the timer is withdrawn";
}

TEST_F(DefaultRetrySleeper, ADelayThatIsNoNumberOfNanosecondsFailsAtOnceAndOneOfZeroOrLessReturns) {
    struct Case {
        const char *name;
        double hint;
        bool wantInvalid;
    };
    // The upper limit is that of an unsigned 64-bit count: 1.85e10 s is 1.85e19 ns, just above
    // 2^64 - 1, which is about 1.845e19.
    const Case cases[] = {
        {"NaN", kNaN, true},
        {"infinity", kInfinity, true},
        {"1e300 s", 1e300, true},
        {"beyond 2^64 - 1 ns", 1.85e10, true},
        {"-1 s", -1.0, false},
        {"0 s", 0.0, false},
        {"-infinity", -kInfinity, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the fixture's strategy. Each refresh takes 5, so seven rows use 35 of the
        // 500 and the quota does not get in the way.
        auto token = syncWait(strategy_.acquireInitialRetryToken("p"));
        if (c.wantInvalid) {
            try {
                syncWait(strategy_.refreshRetryTokenForRetry(token, info(RetryErrorType::throttling, c.hint)));
                // Reached when the refresh returned instead of throwing. On the manual clock a
                // real wait would not return at all, because nothing here advances it.
                ADD_FAILURE() << "waited";
            } catch (const ClientError &error) {
                EXPECT_EQ(error.errorCase(), ClientError::Case::invalidValue);
                EXPECT_EQ(error.message(), "Invalid retry delay");
            }
        } else {
            syncWait(strategy_.refreshRetryTokenForRetry(token, info(RetryErrorType::throttling, c.hint)));
        }
        // Neither kind of delay may leave a timer behind.
        EXPECT_EQ(clock_.pendingTimers(), 0u);
    }
}

TEST(DefaultRetryStrategyNanoseconds, ConvertsSecondsDroppingTheFraction) {
    struct Case {
        double seconds;
        std::optional<std::uint64_t> want; // none: invalid
    };
    // The fraction is dropped, not rounded: 1.5e-9 s is 1.5 ns and gives 1, and 1e-10 s gives 0.
    // At the top, 1.8e10 s still fits into 64 bits and 1.85e10 s does not. NaN is refused with
    // either sign.
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {-5.0, 0},
        {1e-10, 0},
        {1.5e-9, 1},
        {0.5, 500000000},
        {3.0, 3000000000},
        {1.8e10, 18000000000000000000u},
        {1.85e10, std::nullopt},
        {kNaN, std::nullopt},
        {-kNaN, std::nullopt},
        {kInfinity, std::nullopt},
        {1e300, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        if (c.want) {
            EXPECT_EQ(DefaultRetryStrategy::sleepNanoseconds(c.seconds), *c.want);
        } else {
            EXPECT_THROW((void)DefaultRetryStrategy::sleepNanoseconds(c.seconds), ClientError);
        }
    }
}

} // namespace
