/*
 * Checks cancellation, sleeping, time-outs and the two clocks beneath them. Most tests inject a
 * ManualClock, so time moves only on advance() and long waits cost nothing. Their usual order is
 * to start a task in the background, pump until its timers are pending, advance the clock, then
 * pump until the task is done. Two stress tests instead advance the clock from a second thread
 * while tasks are still being set up, and a few use the real clock.
 */
#include "platform/async/CancellationToken.h"
#include "platform/async/Clock.h"
#include "platform/async/Continuation.h"
#include "platform/async/MainExecutor.h"
#include "platform/async/Sleep.h"
#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/async/Timeout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <future>
#include <optional>
#include <thread>

namespace {

using namespace platform::async;
using namespace std::chrono_literals;

TEST(AsyncErrors, AreOurErrorsWithTheirTexts) {
    struct Case {
        const char *name;
        std::exception_ptr error;
        const char *want;
    };
    const Case kCases[] = {
        {"cancelled", std::make_exception_ptr(CancellationError()), "the operation was cancelled"},
        {"timed out", std::make_exception_ptr(TimeoutError()), "the operation timed out"},
        {"abandoned",
         std::make_exception_ptr(ContinuationAbandonedError()),
         "a continuation was dropped without being resumed"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        try {
            // Rethrown so that the catch clause tests the type: each error must be catchable as
            // platform::core::Error, with the same text from description() and what().
            std::rethrow_exception(c.error);
        } catch (const platform::core::Error &error) {
            EXPECT_EQ(error.description(), c.want);
            EXPECT_STREQ(error.what(), c.want);
        } catch (...) {
            ADD_FAILURE() << "not derived from the one error base";
        }
    }
}

TEST(CancellationToken, CallsRegisteredCallbacksOnceAndNotAfterTheRegistrationEnds) {
    CancellationToken token;
    int kept = 0;
    int ended = 0;
    auto registration = token.onCancel([&] { ++kept; });
    {
        // This registration ends with its block, before the cancel, so its callback must never
        // run.
        auto gone = token.onCancel([&] { ++ended; });
    }
    EXPECT_FALSE(token.isCancelled());
    // Copies share one state: cancelling the copy is seen through the original, and the second
    // cancel does not call the callback again.
    CancellationToken copy = token;
    copy.cancel();
    copy.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(ended, 0);
    EXPECT_THROW(token.throwIfCancelled(), CancellationError);

    int late = 0;
    auto lateRegistration = token.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1) << "a callback registered after the cancel runs at once";

    CancellationToken none = CancellationToken::none();
    // Cancelling the none token has no effect, so it can be passed wherever a token is required
    // but cancellation is not wanted.
    none.cancel();
    EXPECT_FALSE(none.isCancelled());
    EXPECT_FALSE(none.canBeCancelled());
}

// Runs `task` in the background on the main executor and reports its end.
template <typename T> struct Background {
    // Set last by start(), after value or error, so a reader that has seen it true may read the
    // other two fields without a lock.
    std::atomic<bool> done{false};
    std::optional<T> value;
    std::exception_ptr error;
};

// Returns at once; the task runs when the main thread is pumped. The caller keeps `into` alive
// until done is set, since the task writes to it by reference. Errors are stored here, so they do
// not reach spawn as failures.
template <typename T> void start(Task<T> task, Background<T> &into) {
    // mutable, because the stored task has to be moved out of the closure to be awaited.
    spawn(MainExecutor::shared(), [&into, t = std::move(task)]() mutable -> Task<void> {
        try {
            into.value.emplace(co_await std::move(t));
        } catch (...) {
            into.error = std::current_exception();
        }
        into.done = true;
    });
}

// Holds the clock by reference, so the clock must outlive the task; the token is taken by value
// and lives in the coroutine's frame.
Task<int> sleepThen(Clock &clock, Clock::Duration d, CancellationToken token, int value) {
    co_await sleepFor(clock, d, std::move(token));
    co_return value;
}

TEST(SleepFor, EndsWhenTheInjectedClockHasAdvancedTheWholeDuration) {
    ManualClock clock;
    Background<int> sleeper;
    start(sleepThen(clock, 240s, CancellationToken::none(), 7), sleeper);
    // The sleep starts only once the main thread is pumped. Advancing before its timer is pending
    // would not count towards the 240 s.
    ASSERT_TRUE(runMainUntil([&] { return clock.pendingTimers() == 1; }, 5s));
    clock.advance(239s);
    // Pumps for 20 ms with a condition that never holds, so that a sleeper woken too early, at 239
    // of 240 s, gets the chance to finish and be noticed.
    runMainUntil([] { return false; }, 20ms);
    EXPECT_FALSE(sleeper.done);
    clock.advance(1s);
    ASSERT_TRUE(runMainUntil([&] { return sleeper.done.load(); }, 5s));
    EXPECT_EQ(sleeper.value, 7);
}

TEST(SleepFor, EndsEarlyWithCancellationWhenItsTokenIsCancelled) {
    ManualClock clock;
    CancellationToken token;
    Background<int> sleeper;
    start(sleepThen(clock, 3600s, token, 1), sleeper);
    ASSERT_TRUE(runMainUntil([&] { return clock.pendingTimers() == 1; }, 5s));
    // Cancels from another thread without moving the clock, so only the cancellation can end the
    // one-hour sleep.
    std::thread([token] { token.cancel(); }).join();
    ASSERT_TRUE(runMainUntil([&] { return sleeper.done.load(); }, 5s));
    ASSERT_TRUE(sleeper.error);
    EXPECT_THROW(std::rethrow_exception(sleeper.error), CancellationError);
    EXPECT_EQ(clock.pendingTimers(), 0u) << "the timer is withdrawn";
}

TEST(SleepFor, ThrowsAtOnceForAnAlreadyCancelledTokenAndReturnsForNoTime) {
    ManualClock clock;
    CancellationToken token;
    token.cancel();
    EXPECT_THROW(syncWait(sleepFor(clock, 10s, token)), CancellationError);
    // Nothing advances the clock here, so a zero sleep that waited for a timer would never return.
    syncWait(sleepFor(clock, 0s));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Timers fire on the ticking thread and the sleepers resume on the pool, often while their sleep is still being set
// up: nothing may touch a sleeper's frame once it can resume (AddressSanitizer sees it).
TEST(SleepFor, ATimerFiringWhileTheSleepIsBeingSetUpResumesItSafely) {
    ManualClock clock;
    std::atomic<bool> ticking{true};
    std::thread ticker([&] {
        while (ticking.load()) {
            clock.advance(1ms);
        }
    });
    constexpr int kSleepers = 3000;
    std::atomic<int> woken{0};
    CancellationToken token;
    for (int i = 0; i < kSleepers; ++i) {
        // The tasks capture the clock, token and counter of this test by reference, which is why
        // it waits for all 3000 before leaving.
        spawn(ThreadPool::shared(), [&]() -> Task<void> {
            co_await sleepFor(clock, 1ms, token);
            ++woken;
        });
    }
    bool all = runMainUntil([&] { return woken.load() == kSleepers; }, 30s);
    // The ticker uses clock and ticking, so it is stopped and joined before they go out of scope.
    ticking = false;
    ticker.join();
    EXPECT_TRUE(all) << woken.load() << " of " << kSleepers;
}

TEST(SleepFor, WorksOnTheSystemClock) {
    auto started = std::chrono::steady_clock::now();
    // Only a lower bound is checked, as a loaded machine may wake the sleeper late but never
    // early.
    syncWait(sleepFor(15ms));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 15ms);
}

// As for sleepFor: the time-out's timer fires while the race is still being set up, and the waiter then ends on the
// pool before the raced task has been handed on.
TEST(WithTimeout, ATimeOutFiringWhileTheRaceIsBeingSetUpIsSafe) {
    ManualClock clock;
    std::atomic<bool> ticking{true};
    std::thread ticker([&] {
        while (ticking.load()) {
            clock.advance(1ms);
        }
    });
    constexpr int kWaiters = 2000;
    std::atomic<int> ended{0};
    for (int i = 0; i < kWaiters; ++i) {
        spawn(ThreadPool::shared(), [&]() -> Task<void> {
            // Sleeps an hour on the same clock that the ticker moves by 1 ms a step, so the 1 ms
            // limit is due long before it.
            auto slow = [&](CancellationToken token) { return sleepThen(clock, 1h, std::move(token), 1); };
            try {
                (void)co_await withTimeout(1ms, slow, clock);
            } catch (const TimeoutError &) {
            }
            ++ended;
        });
    }
    bool all = runMainUntil([&] { return ended.load() == kWaiters; }, 30s);
    ticking = false;
    ticker.join();
    EXPECT_TRUE(all) << ended.load() << " of " << kWaiters;
}

TEST(WithTimeout, EndsATaskThatNeverFinishes) {
    ManualClock clock;
    std::optional<Continuation<int>> neverResumed; // kept alive, so the inner task hangs for good
    auto never = [&]() -> Task<int> {
        co_return co_await withContinuation<int>([&](Continuation<int> c) { neverResumed = c; });
    };
    Background<int> waiter;
    start(withTimeout(never(), 30s, clock), waiter);
    // Both halves must be in place before time moves: the 30 s timer pending, and the inner task
    // suspended with its continuation stored.
    ASSERT_TRUE(runMainUntil([&] { return clock.pendingTimers() == 1 && neverResumed.has_value(); }, 5s));
    clock.advance(29s);
    runMainUntil([] { return false; }, 20ms);
    EXPECT_FALSE(waiter.done);
    clock.advance(1s);
    ASSERT_TRUE(runMainUntil([&] { return waiter.done.load(); }, 5s));
    ASSERT_TRUE(waiter.error);
    EXPECT_THROW(std::rethrow_exception(waiter.error), TimeoutError);

    // A late result of the abandoned task is dropped quietly.
    neverResumed->resume(5);
    runMainUntil([] { return false; }, 20ms);
    EXPECT_FALSE(waiter.value.has_value());
}

TEST(WithTimeout, CancelsTheTokenOfATaskItMadeSoThatTheTaskEnds) {
    ManualClock clock;
    std::atomic<bool> innerCancelled{false};
    Background<int> waiter;
    start(
        withTimeout(
            5s,
            [&](CancellationToken token) -> Task<int> {
                // Records the cancellation and rethrows it, so the inner task still ends as
                // cancelled instead of returning 1.
                try {
                    co_await sleepFor(clock, 3600s, token);
                } catch (const CancellationError &) {
                    innerCancelled = true;
                    throw;
                }
                co_return 1;
            },
            clock),
        waiter);
    // One timer is the 5 s limit, the other the inner task's 3600 s sleep.
    ASSERT_TRUE(runMainUntil([&] { return clock.pendingTimers() == 2; }, 5s));
    // Reaches only the limit. The sleep is still 3595 s away, so it can end only through the token
    // that withTimeout cancels.
    clock.advance(5s);
    // Waits for both flags, as the waiter and the cancelled inner task need not end in a fixed
    // order.
    ASSERT_TRUE(runMainUntil([&] { return waiter.done.load() && innerCancelled.load(); }, 5s));
    EXPECT_THROW(std::rethrow_exception(waiter.error), TimeoutError);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(WithTimeout, PassesOnTheResultOrErrorOfATaskThatEndsInTime) {
    ManualClock clock;
    // The clock stands still, so the result 9 can arrive only because a zero sleep completes
    // without a timer firing.
    EXPECT_EQ(syncWait(withTimeout(sleepThen(clock, 0s, CancellationToken::none(), 9), 1s, clock)), 9);
    EXPECT_EQ(clock.pendingTimers(), 0u) << "the timer is withdrawn once the task has ended";
    auto failing = []() -> Task<void> {
        throw std::runtime_error("inner");
        co_return;
    };
    EXPECT_THROW(syncWait(withTimeout(failing(), 1s, clock)), std::runtime_error);
}

TEST(ManualClock, FiresTimersInDeadlineOrderWithTheirOwnTime) {
    ManualClock clock;
    auto base = clock.now();
    std::vector<std::pair<int, Clock::Duration>> fired;
    clock.scheduleAfter(3s, [&] { fired.emplace_back(3, clock.now() - base); });
    clock.scheduleAfter(1s, [&] {
        fired.emplace_back(1, clock.now() - base);
        // Scheduled from inside the callback at 1 s, so it is due at 2 s. It fires within the same
        // advance(10s), ahead of the 3 s timer that was scheduled first.
        clock.scheduleAfter(1s, [&] { fired.emplace_back(2, clock.now() - base); });
    });
    // Would add a -1 entry at 2 s if it fired. The first cancel succeeds; the second returns false
    // because the timer is already gone.
    auto cancelled = clock.scheduleAfter(2s, [&] { fired.emplace_back(-1, 0s); });
    EXPECT_TRUE(clock.cancel(cancelled));
    EXPECT_FALSE(clock.cancel(cancelled));
    clock.advance(10s);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::make_pair(1, Clock::Duration(1s)));
    EXPECT_EQ(fired[1], std::make_pair(2, Clock::Duration(2s)));
    EXPECT_EQ(fired[2], std::make_pair(3, Clock::Duration(3s)));
    // The clock stops at each deadline on the way, yet finishes at the full 10 s, not at the last
    // timer's 3 s.
    EXPECT_EQ(clock.now() - base, 10s);
}

TEST(SystemClock, CancellingTheTimerItWaitsForLeavesItWaitingForTheNext) {
    // The timer thread waits for its first deadline; cancelling that timer frees it while the thread waits, and
    // the next schedule wakes the thread, which must not read the freed deadline (AddressSanitizer sees it).
    Clock &clock = Clock::system();
    for (int round = 0; round < 20; ++round) {
        // Gives the timer thread a distant deadline to wait on; it is cancelled at the end of the
        // round, and the next round's schedule then wakes the thread.
        auto far = clock.scheduleAfter(1h, [] {});
        std::promise<void> fired;
        auto done = fired.get_future();
        clock.scheduleAfter(0s, [&] { fired.set_value(); });
        // Also keeps fired alive until the callback, which holds it by reference, has set it.
        ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
        // Returns true only while the timer is still pending, so this also shows that the 0 s
        // timer did not disturb the distant one.
        EXPECT_TRUE(clock.cancel(far));
    }
}

} // namespace
