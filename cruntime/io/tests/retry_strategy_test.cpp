/*
 * Tests the back-off arithmetic and the retry strategies: exponential, no-retry and standard with
 * its per-partition budget. The arithmetic is checked from a table of inputs. The other tests
 * acquire a token from a strategy, schedule retries on it, optionally record success, then release
 * the token and the strategy. Exponential tests run on a real event loop and wait for callbacks,
 * while most standard tests swap in a fake backing strategy that answers synchronously, so the
 * budget can be counted exactly. Callback targets often live on the test's stack, so a test must
 * wait for an accepted callback before the target goes out of scope.
 */
#include "io_test_support.h"
#include "retry_strategy_private.h"

#include <tazu/common/clock.h>
#include <tazu/common/error.h>
#include <tazu/io/event_loop.h>
#include <tazu/io/retry_strategy.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using iotest::IoLibrary;
using iotest::Signal;

// Back-offs are compared in nanoseconds, while the strategy options take their scale in
// milliseconds.
constexpr uint64_t kMs = 1'000'000ull;
constexpr uint64_t kSec = 1'000'000'000ull;

// Without jitter the result is scale doubled count times and capped at max: 500 ms with count 5
// gives 16 s, and count 6 would give 32 s but stops at 20 s. Full jitter takes the random number
// modulo that ceiling, so 3 s against a 2 s ceiling gives 1 s. A zero ceiling must give 0 and not
// divide by zero.
TEST(ExponentialBackoff, ComputesCeilingsAndJitteredValues) {
    struct Case {
        const char *name;
        tazu_exponential_backoff_jitter_mode mode;
        size_t count;
        // The last field is the previous back-off, which matters to decorrelated jitter. With
        // scale 500 ms and last 1 s the upper bound is 3 s, so the width is 2500 ms; a random 2600
        // ms leaves 100 ms, and adding the scale gives 600 ms. With last 10 s the bound of 30 s is
        // cut to the 2 s max. When three times last equals the scale the range is empty and 0 is
        // expected.
        uint64_t scale, max, last, random, expected;
    } cases[] = {
        {"none, retry 1", TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE, 0, 500 * kMs, 20 * kSec, 0, 7, 500 * kMs},
        {"none, retry 2", TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE, 1, 500 * kMs, 20 * kSec, 0, 7, 1 * kSec},
        {"none, retry 3", TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE, 2, 500 * kMs, 20 * kSec, 0, 7, 2 * kSec},
        {"none, retry 4", TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE, 3, 500 * kMs, 20 * kSec, 0, 7, 4 * kSec},
        {"none, retry 5", TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE, 4, 500 * kMs, 20 * kSec, 0, 7, 8 * kSec},
        {"none, retry 6", TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE, 5, 500 * kMs, 20 * kSec, 0, 7, 16 * kSec},
        {"none, retry 7 capped", TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE, 6, 500 * kMs, 20 * kSec, 0, 7, 20 * kSec},
        {"shift saturates", TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE, 200, 500 * kMs, UINT64_MAX, 0, 0, UINT64_MAX},
        {"full", TAZU_EXPONENTIAL_BACKOFF_JITTER_FULL, 1, 500 * kMs, 20 * kSec, 0, kSec + 5, 5},
        {"default is full", TAZU_EXPONENTIAL_BACKOFF_JITTER_DEFAULT, 2, 500 * kMs, 20 * kSec, 0, 3 * kSec, kSec},
        {"full with zero ceiling", TAZU_EXPONENTIAL_BACKOFF_JITTER_FULL, 3, 0, 20 * kSec, 0, 99, 0},
        {"decorrelated first is full",
         TAZU_EXPONENTIAL_BACKOFF_JITTER_DECORRELATED,
         0,
         500 * kMs,
         20 * kSec,
         0,
         600 * kMs,
         100 * kMs},
        {"decorrelated between scale and 3x last",
         TAZU_EXPONENTIAL_BACKOFF_JITTER_DECORRELATED,
         4,
         500 * kMs,
         20 * kSec,
         1 * kSec,
         2600 * kMs,
         500 * kMs + 100 * kMs},
        {"decorrelated upper capped",
         TAZU_EXPONENTIAL_BACKOFF_JITTER_DECORRELATED,
         4,
         500 * kMs,
         2 * kSec,
         10 * kSec,
         0,
         500 * kMs},
        {"decorrelated upper equals scale",
         TAZU_EXPONENTIAL_BACKOFF_JITTER_DECORRELATED,
         4,
         300 * kMs,
         20 * kSec,
         100 * kMs,
         12345,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tazu_exponential_backoff_compute(c.mode, c.count, c.scale, c.max, c.last, c.random), c.expected);
    }
}

// The loop runs on a clock far from the process's monotonic one, so a back-off computed on any other clock shows.
int offsetClock(uint64_t *t) {
    // The clock still advances at the real rate, since a constant is added to each reading; only
    // its origin moves, by a million seconds.
    int rc = tazu_high_res_clock_get_ticks(t);
    *t += 1'000'000 * kSec;
    return rc;
}

class Retry : public IoLibrary {
protected:
    void SetUp() override {
        IoLibrary::SetUp();
        tazu_event_loop_group_options options{};
        // One loop means that all back-off tasks of a test run on the same thread.
        options.loop_count = 1;
        options.clock_override = offsetClock;
        group = tazu_event_loop_group_new(tazu_default_allocator(), &options);
        ASSERT_NE(group, nullptr);
    }
    // Undoes SetUp in reverse, so the group goes before the library state beneath it. Tests
    // release their own strategies and tokens before this runs.
    void TearDown() override {
        tazu_event_loop_group_release(group);
        IoLibrary::TearDown();
    }

    // Collects the result of one acquisition, passed as user data. The object must stay alive
    // until the callback has run or the acquire call has been refused.
    struct Acquired {
        Signal signal;
        tazu_retry_token *token = nullptr;
        int error = -1;
        bool onLoop = false;
        static void fn(tazu_retry_strategy *, int err, tazu_retry_token *t, void *p) {
            auto *a = static_cast<Acquired *>(p);
            a->error = err;
            a->token = t;
            // Set last, because the waiting thread reads error and token as soon as the signal
            // wakes it.
            a->signal.set();
        }
    };
    // Collects the outcome of a scheduled retry and the time it became ready, so a test can
    // compare that time with the expected back-off.
    struct Ready {
        std::mutex m;
        std::atomic<int> calls{0};
        int error = -1;
        std::chrono::steady_clock::time_point at;
        static void fn(tazu_retry_token *, int err, void *p) {
            auto *r = static_cast<Ready *>(p);
            r->error = err;
            r->at = std::chrono::steady_clock::now();
            // The atomic increment comes after the plain writes to error and at, so a thread that
            // sees the new count in wait() also sees those values.
            r->calls++;
        }
        bool wait(int n = 1) {
            return Signal::waitFor([&] { return calls.load() >= n; });
        }
    };

    // Turns the asynchronous acquisition into a blocking call. It returns the token with the
    // caller owning the reference, and works whether the callback comes from the loop or, as with
    // the fake backing, from inside the acquire call itself.
    tazu_retry_token *acquire(tazu_retry_strategy *s, const char *partition = nullptr) {
        Acquired a;
        tazu_byte_cursor id = tazu_byte_cursor_from_c_str(partition ? partition : "");
        // No partition is passed as a null pointer, which differs from passing a cursor to an
        // empty id.
        EXPECT_EQ(tazu_retry_strategy_acquire_retry_token(s, partition ? &id : nullptr, Acquired::fn, &a, 0), 0);
        EXPECT_TRUE(a.signal.wait());
        EXPECT_EQ(a.error, 0);
        return a.token;
    }

    tazu_event_loop_group *group = nullptr;
};

// Returns whatever value user_data points to, so that variable must outlive the strategy using it.
uint64_t fixedRandom(void *user_data) {
    return *static_cast<uint64_t *>(user_data);
}

TEST_F(Retry, ExponentialTokenWaitsItsBackOffAndStopsAtTheMaximum) {
    tazu_exponential_backoff_retry_options options{};
    options.el_group = group;
    options.max_retries = 3;
    options.backoff_scale_factor_ms = 10;
    options.jitter_mode = TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE;
    tazu_retry_strategy *s = tazu_retry_strategy_new_exponential_backoff(tazu_default_allocator(), &options);
    ASSERT_NE(s, nullptr);
    tazu_retry_token *token = acquire(s);
    ASSERT_NE(token, nullptr);

    // A scale of 10 ms doubles with each counted retry: 10, 20, then 40 ms, which uses up the
    // maximum of 3.
    const uint64_t expected[] = {10 * kMs, 20 * kMs, 40 * kMs};
    for (uint64_t want : expected) {
        SCOPED_TRACE(want);
        Ready r;
        // Taken before scheduling, so the measured span includes the whole back-off. Only a lower
        // bound is checked, since a busy machine can delay the callback by any amount.
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(tazu_retry_strategy_schedule_retry(token, TAZU_RETRY_ERROR_TYPE_TRANSIENT, Ready::fn, &r), 0);
        ASSERT_TRUE(r.wait());
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(tazu_exponential_backoff_token_last_backoff(token), want);
        EXPECT_GE(std::chrono::duration_cast<std::chrono::nanoseconds>(r.at - start).count(), (int64_t)want);
    }
    // A client error runs at once and does not count.
    Ready client;
    ASSERT_EQ(tazu_retry_strategy_schedule_retry(token, TAZU_RETRY_ERROR_TYPE_CLIENT_ERROR, Ready::fn, &client), 0);
    ASSERT_TRUE(client.wait());
    // The count is still 3, and the client error was accepted even though the maximum had already
    // been reached.
    EXPECT_EQ(tazu_exponential_backoff_token_retry_count(token), 3u);

    Ready none;
    tazu_reset_error();
    EXPECT_EQ(tazu_retry_strategy_schedule_retry(token, TAZU_RETRY_ERROR_TYPE_THROTTLING, Ready::fn, &none), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_MAX_RETRIES_EXCEEDED);
    EXPECT_EQ(tazu_retry_token_record_success(token), 0);
    tazu_retry_token_release(token);
    tazu_retry_strategy_release(s);
    // Checked after both releases: a refused schedule reports through its return value and must
    // not run the callback as well.
    EXPECT_EQ(none.calls, 0);
}

// A token allows one pending retry at a time. Passing null user data proves that the pending state
// is not inferred from the user data pointer, and the 30 ms back-off leaves time for the second
// call to arrive while the first is waiting.
TEST_F(Retry, SecondScheduleBeforeTheFirstRanIsRefusedEvenWithoutUserData) {
    tazu_exponential_backoff_retry_options options{};
    options.el_group = group;
    options.backoff_scale_factor_ms = 30;
    options.jitter_mode = TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE;
    tazu_retry_strategy *s = tazu_retry_strategy_new_exponential_backoff(tazu_default_allocator(), &options);
    tazu_retry_token *token = acquire(s);
    // Static so that the captureless lambda, which has to convert to a plain function pointer, can
    // reach it. It is reset because a static keeps its value if the test is repeated in one
    // process.
    static std::atomic<int> calls{0};
    calls = 0;
    auto fn = [](tazu_retry_token *, int, void *) { calls++; };
    ASSERT_EQ(tazu_retry_strategy_schedule_retry(token, TAZU_RETRY_ERROR_TYPE_TRANSIENT, fn, nullptr), 0);
    tazu_reset_error();
    EXPECT_EQ(tazu_retry_strategy_schedule_retry(token, TAZU_RETRY_ERROR_TYPE_TRANSIENT, fn, nullptr), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    ASSERT_TRUE(Signal::waitFor([] { return calls.load() == 1; }));
    tazu_retry_token_release(token);
    tazu_retry_strategy_release(s);
}

TEST_F(Retry, InjectedRandomSourceDrivesJitter) {
    uint64_t random = 7 * kMs + 3;
    tazu_exponential_backoff_retry_options options{};
    options.el_group = group;
    options.backoff_scale_factor_ms = 5;
    options.jitter_mode = TAZU_EXPONENTIAL_BACKOFF_JITTER_FULL;
    options.generate_random_impl = fixedRandom;
    options.generate_random_user_data = &random;
    tazu_retry_strategy *s = tazu_retry_strategy_new_exponential_backoff(tazu_default_allocator(), &options);
    tazu_retry_token *token = acquire(s);
    Ready r;
    ASSERT_EQ(tazu_retry_strategy_schedule_retry(token, TAZU_RETRY_ERROR_TYPE_SERVER_ERROR, Ready::fn, &r), 0);
    ASSERT_TRUE(r.wait());
    // The first ceiling is 5 ms, so 7,000,003 ns modulo 5,000,000 ns leaves a back-off of
    // 2,000,003 ns.
    EXPECT_EQ(tazu_exponential_backoff_token_last_backoff(token), (7 * kMs + 3) % (5 * kMs));
    tazu_retry_token_release(token);
    tazu_retry_strategy_release(s);
}

// A live token keeps its strategy alive: dropping the caller's reference must not trigger the
// shutdown callback, and releasing the token must trigger it exactly once.
TEST_F(Retry, StrategyOutlivesItsLastReferenceWhileTokensLiveAndThenShutsDown) {
    std::atomic<int> shutdowns{0};
    tazu_shutdown_callback_options shutdown{[](void *p) { (*static_cast<std::atomic<int> *>(p))++; }, &shutdowns};
    tazu_exponential_backoff_retry_options options{};
    options.el_group = group;
    options.shutdown_options = &shutdown;
    tazu_retry_strategy *s = tazu_retry_strategy_new_exponential_backoff(tazu_default_allocator(), &options);
    tazu_retry_token *token = acquire(s);
    tazu_retry_strategy_release(s);
    EXPECT_EQ(shutdowns, 0);
    tazu_retry_token_release(token);
    // The loop task that handed the token over drops its own reference after the callback returns, so the
    // last release may still be on its way.
    EXPECT_TRUE(Signal::waitFor([&] { return shutdowns == 1; }));
}

// Each case breaks a single option and leaves the others valid, so a refusal can be traced to that
// option. The standard strategy gets the same options for its backing and must refuse them too.
TEST_F(Retry, BadOptionsAreRefused) {
    struct Case {
        const char *name;
        size_t retries;
        // Held as an int so that a value outside the named modes can be put in the table and cast
        // later.
        int jitter;
        bool group;
    } cases[] = {{"64 retries", 64, 0, true}, {"jitter 4", 1, 4, true}, {"no group", 1, 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_exponential_backoff_retry_options options{};
        options.el_group = c.group ? group : nullptr;
        options.max_retries = c.retries;
        options.jitter_mode = static_cast<tazu_exponential_backoff_jitter_mode>(c.jitter);
        tazu_reset_error();
        EXPECT_EQ(tazu_retry_strategy_new_exponential_backoff(tazu_default_allocator(), &options), nullptr);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
        tazu_standard_retry_options standard{};
        standard.backoff_retry_options = options;
        EXPECT_EQ(tazu_retry_strategy_new_standard(tazu_default_allocator(), &standard), nullptr);
    }
}

TEST_F(Retry, NoRetryStrategyRefusesEveryTokenAndShutsDown) {
    std::atomic<int> shutdowns{0};
    tazu_shutdown_callback_options shutdown{[](void *p) { (*static_cast<std::atomic<int> *>(p))++; }, &shutdowns};
    tazu_no_retry_options options{&shutdown};
    tazu_retry_strategy *s = tazu_retry_strategy_new_no_retry(tazu_default_allocator(), &options);
    Acquired a;
    tazu_reset_error();
    // Refusal is synchronous: the call itself returns -1 and no token is made.
    EXPECT_EQ(tazu_retry_strategy_acquire_retry_token(s, nullptr, Acquired::fn, &a, 0), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_RETRY_PERMISSION_DENIED);
    tazu_retry_strategy_release(s);
    // Checked without waiting, unlike the exponential strategy, because no token or loop task
    // holds another reference and shutdown completes inside the release.
    EXPECT_EQ(shutdowns, 1);
    // Waits a short while to show that the acquired callback does not arrive late after the
    // refusal.
    EXPECT_FALSE(a.signal.wait(std::chrono::milliseconds(20)));
}

// A backing strategy that answers at once on the calling thread and can be told to refuse.
struct FakeBacking {
    // The strategy handed to the code under test. Its impl pointer leads back to this object,
    // which is how the static functions below find their flags and counter.
    tazu_retry_strategy base{};
    std::atomic<bool> failAcquire{false};
    std::atomic<bool> failRetry{false};
    // Goes up in acquire and down in release, so a value other than zero at teardown reveals a
    // leaked token or one released too often.
    std::atomic<int> liveTokens{0};

    static int acquire(
        tazu_retry_strategy *s,
        const tazu_byte_cursor *,
        tazu_retry_strategy_on_retry_token_acquired_fn *fn,
        void *ud,
        uint64_t) {
        // A refusal returns before a token exists and without calling fn, so a failed acquisition
        // leaves liveTokens unchanged.
        auto *self = static_cast<FakeBacking *>(s->impl);
        if (self->failAcquire)
            return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
        auto *t = new tazu_retry_token{};
        t->allocator = tazu_default_allocator();
        t->retry_strategy = s;
        t->ref_count = 1;
        self->liveTokens++;
        // Runs the callback before acquire returns, so the caller's result is already filled in
        // when the call comes back.
        fn(s, 0, t, ud);
        return 0;
    }
    static int
    schedule(tazu_retry_token *t, tazu_retry_error_type, tazu_retry_strategy_on_retry_ready_fn *fn, void *ud) {
        auto *self = static_cast<FakeBacking *>(t->retry_strategy->impl);
        if (self->failRetry)
            return tazu_raise_error(TAZU_IO_MAX_RETRIES_EXCEEDED);
        // Calls back at once with no back-off, which lets a test count accepted retries in a plain
        // loop.
        fn(t, 0, ud);
        return 0;
    }
    static int success(tazu_retry_token *) { return 0; }
    static void release(tazu_retry_token *t) {
        static_cast<FakeBacking *>(t->retry_strategy->impl)->liveTokens--;
        delete t;
    }
    // Does nothing because the object is a member of the fixture and is freed with it, not by the
    // reference count.
    static void destroy(tazu_retry_strategy *) {}
    // Initialised by position, so the entries must stay in the order in which the vtable type
    // declares its members.
    static constexpr tazu_retry_strategy_vtable vtable{destroy, acquire, schedule, success, release};

    FakeBacking() {
        base.allocator = tazu_default_allocator();
        base.vtable = &vtable;
        base.ref_count = 1;
        base.impl = this;
    }
};

class StandardRetry : public Retry {
protected:
    void SetUp() override {
        Retry::SetUp();
        remake(500);
    }
    // Replaces the strategy with one whose buckets start at the given capacity. Call it before
    // acquiring tokens, since budgets of the old strategy do not carry over.
    void remake(size_t capacity) {
        if (strategy)
            tazu_retry_strategy_release(strategy);
        tazu_standard_retry_options options{};
        // Still needed although the backing is replaced below: the constructor builds an
        // exponential strategy first, and that refuses options without a group.
        options.backoff_retry_options.el_group = group;
        options.initial_bucket_capacity = capacity;
        strategy = tazu_retry_strategy_new_standard(tazu_default_allocator(), &options);
        ASSERT_NE(strategy, nullptr);
        tazu_standard_retry_strategy_replace_backing(strategy, &backing.base);
    }
    void TearDown() override {
        // The strategy is released before the leak check and before the event loop group goes
        // away. Tests must have released their tokens by now, or the count will not be zero.
        tazu_retry_strategy_release(strategy);
        EXPECT_EQ(backing.liveTokens, 0);
        Retry::TearDown();
    }
    // Schedules one retry; true when accepted (the fake backing runs it at once).
    bool retry(tazu_retry_token *t, tazu_retry_error_type type = TAZU_RETRY_ERROR_TYPE_TRANSIENT) {
        static auto fn = [](tazu_retry_token *, int, void *) {};
        return tazu_retry_strategy_schedule_retry(t, type, fn, nullptr) == 0;
    }
    // Retries accepted on |t| until refused.
    int drain(tazu_retry_token *t, tazu_retry_error_type type = TAZU_RETRY_ERROR_TYPE_TRANSIENT) {
        int n = 0;
        // The bound of 1000 ends the loop if the budget never runs out. It lies well above the
        // largest count expected here, 100.
        while (n < 1000 && retry(t, type))
            ++n;
        return n;
    }
    FakeBacking backing;
    tazu_retry_strategy *strategy = nullptr;
};

// A bucket holds 500 units and a transient retry costs 10, so the 51st is refused. The budget
// belongs to the partition, so beta is unaffected.
TEST_F(StandardRetry, FiftyTransientRetriesEmptyAPartitionOthersStillRetry) {
    tazu_retry_token *a = acquire(strategy, "alpha");
    tazu_retry_token *b = acquire(strategy, "beta");
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(retry(a)) << i;
    tazu_reset_error();
    EXPECT_FALSE(retry(a));
    EXPECT_EQ(tazu_last_error(), TAZU_IO_RETRY_PERMISSION_DENIED);
    EXPECT_TRUE(retry(b));
    tazu_reset_error();
    // Client errors are refused even with budget left: beta has spent only 10 of its 500 units.
    // The exponential strategy on its own accepts them instead.
    EXPECT_FALSE(retry(b, TAZU_RETRY_ERROR_TYPE_CLIENT_ERROR));
    EXPECT_EQ(tazu_last_error(), TAZU_IO_RETRY_PERMISSION_DENIED);
    tazu_retry_token_release(a);
    tazu_retry_token_release(b);
}

// Success gives back the cost of the token's last retry, or 1 unit if the token has not retried.
// The balance goes from 500 to 0 by draining, then to 10 after the first success, and stays at 10
// after the second, which pays for one transient retry.
TEST_F(StandardRetry, SuccessRefundsTheLastCostOnceAndNeverBeyondTheMaximum) {
    tazu_retry_token *t = acquire(strategy, "p");
    // Empty the bucket: 50 transient retries.
    ASSERT_EQ(drain(t), 50);
    ASSERT_EQ(tazu_retry_token_record_success(t), 0); // refunds 10
    ASSERT_EQ(tazu_retry_token_record_success(t), 0); // refunds nothing more
    EXPECT_EQ(drain(t), 1);
    // Throttling costs 5; with 0 left nothing; a fresh token's success refunds 1 which pays a partial retry.
    tazu_retry_token *fresh = acquire(strategy, "p");
    ASSERT_EQ(tazu_retry_token_record_success(fresh), 0);
    // A retry is accepted while any balance remains and takes what is there, so 1 unit covers a
    // throttling retry that normally costs 5. The next attempt finds 0 and is refused.
    EXPECT_EQ(drain(fresh, TAZU_RETRY_ERROR_TYPE_THROTTLING), 1); // pays the 1 unit left
    tazu_retry_token_release(fresh);

    // Refunds stop at the maximum.
    tazu_retry_token *other = acquire(strategy, "q");
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(tazu_retry_token_record_success(other), 0);
    // 500 units at 5 each give exactly 100 retries. Since a partial payment is accepted, a balance
    // of even 501 would allow a 101st and fail the test.
    EXPECT_EQ(drain(other, TAZU_RETRY_ERROR_TYPE_THROTTLING), 100);
    tazu_retry_token_release(other);
    tazu_retry_token_release(t);
}

// The cost is taken before the backing is asked, so its refusal must restore it. The error seen by
// the caller is the backing's own, and all 50 retries remain; a lost cost would leave 49.
TEST_F(StandardRetry, RefusalByTheBackingStrategyGivesTheCostBack) {
    tazu_retry_token *t = acquire(strategy, "p");
    backing.failRetry = true;
    tazu_reset_error();
    EXPECT_FALSE(retry(t));
    EXPECT_EQ(tazu_last_error(), TAZU_IO_MAX_RETRIES_EXCEEDED);
    backing.failRetry = false;
    EXPECT_EQ(drain(t), 50);
    tazu_retry_token_release(t);
}

// Even threads use "API" and odd ones "Api". Had the ids been kept apart, two buckets would exist
// and up to 100 retries would be accepted instead of 50.
TEST_F(StandardRetry, PartitionIdsDifferingInCaseShareABucketUnderConcurrentAcquisition) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 25;
    // Sized up front so that each thread writes its own run of 25 slots without a lock or a
    // reallocation. The joins make the results visible before the next step reads them.
    std::vector<tazu_retry_token *> tokens(kThreads * kPerThread);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int j = 0; j < kPerThread; ++j)
                tokens[i * kPerThread + j] = acquire(strategy, (i % 2) ? "Api" : "API");
        });
    }
    for (auto &th : threads)
        th.join();
    // One shared bucket of 500: the 200 tokens' first transient retries, from many threads, are accepted 50 times.
    std::atomic<int> accepted{0};
    threads.clear();
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int j = 0; j < kPerThread; ++j) {
                if (retry(tokens[i * kPerThread + j]))
                    accepted++;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    // Exactly 50 also shows that checking and charging the bucket are one atomic step: a race
    // between them could let extra retries through or lose units.
    EXPECT_EQ(accepted, 50);
    for (auto *t : tokens)
        tazu_retry_token_release(t);
}

// Acquiring looks up or creates the partition's bucket before the backing answers. When the
// backing refuses, the cleanup must drop a bucket created for that call but keep one that live
// tokens share.
TEST_F(StandardRetry, FailedAcquisitionDoesNotFreeABucketLiveTokensUse) {
    // 30 units pay for three transient retries, which keeps the balances below easy to follow.
    remake(30);
    tazu_retry_token *live = acquire(strategy, "shared");
    ASSERT_TRUE(retry(live)); // 20 left

    backing.failAcquire = true;
    Acquired a;
    tazu_byte_cursor id = tazu_byte_cursor_from_c_str("shared");
    tazu_reset_error();
    EXPECT_EQ(tazu_retry_strategy_acquire_retry_token(strategy, &id, Acquired::fn, &a, 0), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    // Must be cleared before the acquire helper is used again, because the helper expects success.
    backing.failAcquire = false;

    // The live token's bucket is intact and still the partition's: a new token sees the same budget.
    ASSERT_EQ(tazu_retry_token_record_success(live), 0); // back to 30
    ASSERT_TRUE(retry(live));                            // 20
    tazu_retry_token *later = acquire(strategy, "shared");
    // The new token finds the 20 units left by the live one and spends them in two retries. A
    // separate bucket would have given it three, and the live token would not be refused next.
    EXPECT_EQ(drain(later), 2);
    EXPECT_FALSE(retry(live));
    tazu_retry_token_release(later);
    tazu_retry_token_release(live);

    // A partition with no live token is simply dropped and starts afresh.
    backing.failAcquire = true;
    tazu_byte_cursor lone = tazu_byte_cursor_from_c_str("lone");
    EXPECT_EQ(tazu_retry_strategy_acquire_retry_token(strategy, &lone, Acquired::fn, &a, 0), -1);
    backing.failAcquire = false;
    tazu_retry_token *fresh = acquire(strategy, "lone");
    // Three retries equal the full 30 units, so the failed attempt left no charge behind.
    EXPECT_EQ(drain(fresh), 3);
    tazu_retry_token_release(fresh);
}

// Uses the plain fixture to run the standard strategy with its own exponential backing instead of
// the fake, so callbacks arrive from the loop after back-offs of 1, 2 and 4 ms.
TEST_F(Retry, StandardStrategyOverExponentialBackOffRetriesOnTheLoop) {
    tazu_standard_retry_options options{};
    options.backoff_retry_options.el_group = group;
    options.backoff_retry_options.backoff_scale_factor_ms = 1;
    options.backoff_retry_options.jitter_mode = TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE;
    tazu_retry_strategy *s = tazu_retry_strategy_new_standard(tazu_default_allocator(), &options);
    tazu_retry_token *t = acquire(s, "svc");
    for (int i = 0; i < 3; ++i) {
        Ready r;
        ASSERT_EQ(tazu_retry_strategy_schedule_retry(t, TAZU_RETRY_ERROR_TYPE_TRANSIENT, Ready::fn, &r), 0);
        ASSERT_TRUE(r.wait());
        EXPECT_EQ(r.error, 0);
    }
    // Backing maximum defaults to 3 here.
    Ready r;
    tazu_reset_error();
    EXPECT_EQ(tazu_retry_strategy_schedule_retry(t, TAZU_RETRY_ERROR_TYPE_TRANSIENT, Ready::fn, &r), -1);
    // This error comes from the backing strategy, which shows that the retry limit and not an
    // empty bucket stopped the fourth attempt; the bucket would report permission denied.
    EXPECT_EQ(tazu_last_error(), TAZU_IO_MAX_RETRIES_EXCEEDED);
    tazu_retry_token_release(t);
    tazu_retry_strategy_release(s);
}

} // namespace
