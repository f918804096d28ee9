/*
 * Checks that a coroutine waiting on a WaitList resumes once its condition holds, and that
 * cancellation, a time-out and the list's destruction each end the wait with their own error.
 * Owner pairs a locked count with a list; await() spawns a wait on the main executor and records
 * its end in an Ended. Those waits need runMainUntil() to make progress, so the tests first let
 * waiting() reach the expected number and only then notify, cancel or destroy. The last test races
 * notifies against waits on the thread pool.
 */
#include "platform/async/WaitList.h"
#include "platform/async/CancellationError.h"
#include "platform/async/CancellationToken.h"
#include "platform/async/ContinuationAbandonedError.h"
#include "platform/async/MainExecutor.h"
#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/async/Timeout.h"
#include "platform/core/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace platform::async;
using namespace std::chrono_literals;

// A count its owner changes under its own lock, waited for through the list.
struct Owner {
    std::mutex mutex;
    int value = 0;
    WaitList waiters;

    void set(int v) {
        {
            std::lock_guard lock(mutex);
            value = v;
        }
        // Called after the lock is released: the condition in reach() takes the same non-recursive
        // mutex, so checking it from inside notify() would otherwise deadlock.
        waiters.notify();
    }
    Task<void> reach(int wanted, CancellationToken token = CancellationToken::none()) {
        return waiters.wait(
            [this, wanted] {
                std::lock_guard lock(mutex);
                return value >= wanted;
            },
            std::move(token));
    }
};

struct Ended {
    std::atomic<bool> done{false};
    std::atomic<bool> onMain{false};
    std::exception_ptr error;
};

// The task moves into the coroutine's closure, but the Ended is only referenced and must outlive
// the wait.
void await(Task<void> task, Ended &into) {
    spawn(MainExecutor::shared(), [&into, t = std::move(task)]() mutable -> Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            into.error = std::current_exception();
        }
        into.onMain = platform::core::isMainThread();
        // Set last, so that a reader who sees done also sees error, which is not atomic itself.
        into.done = true;
    });
}

TEST(WaitList, ResumesEachWaiterOnceItsConditionHoldsOnItsOwnExecutor) {
    Owner owner;
    owner.set(1);
    syncWait(owner.reach(1)); // holds already: no notify needed

    Ended two;
    Ended three;
    await(owner.reach(2), two);
    await(owner.reach(3), three);
    ASSERT_TRUE(runMainUntil([&] { return owner.waiters.waiting() == 2; }, 5s));
    owner.waiters.notify(); // nothing holds yet
    // A count of 2 satisfies the first waiter and must leave the one for 3 listed.
    std::thread([&] { owner.set(2); }).join();
    ASSERT_TRUE(runMainUntil([&] { return two.done.load(); }, 5s));
    EXPECT_TRUE(two.onMain) << "resumed on the main executor it waited on, not on the notifying thread";
    EXPECT_FALSE(two.error);
    EXPECT_FALSE(three.done);
    EXPECT_EQ(owner.waiters.waiting(), 1u);
    std::thread([&] { owner.set(5); }).join();
    ASSERT_TRUE(runMainUntil([&] { return three.done.load(); }, 5s));
    EXPECT_EQ(owner.waiters.waiting(), 0u);
}

TEST(WaitList, ACancelledOrTimedOutWaitEndsAndLeavesNoWaiterBehind) {
    Owner owner;
    CancellationToken token;
    Ended cancelled;
    await(owner.reach(1, token), cancelled);
    ASSERT_TRUE(runMainUntil([&] { return owner.waiters.waiting() == 1; }, 5s));
    std::thread([token] { token.cancel(); }).join();
    ASSERT_TRUE(runMainUntil([&] { return cancelled.done.load(); }, 5s));
    EXPECT_THROW(std::rethrow_exception(cancelled.error), CancellationError);
    EXPECT_EQ(owner.waiters.waiting(), 0u);

    CancellationToken already;
    already.cancel();
    // The count stays 0, so a wait that missed a cancellation made before it began would hang
    // here.
    EXPECT_THROW(syncWait(owner.reach(1, already)), CancellationError);

    EXPECT_THROW(
        syncWait(withTimeout(20ms, [&](CancellationToken t) { return owner.reach(1, std::move(t)); })), TimeoutError);
    // Polled rather than read once, so the test does not depend on the waiter being gone by the
    // time TimeoutError arrives.
    EXPECT_TRUE(runMainUntil([&] { return owner.waiters.waiting() == 0; }, 5s)) << "the time-out withdrew the waiter";
}

TEST(WaitList, AWaiterLeftWhenTheListGoesEndsAbandoned) {
    auto owner = std::make_unique<Owner>();
    Ended left;
    await(owner->reach(1), left);
    ASSERT_TRUE(runMainUntil([&] { return owner->waiters.waiting() == 1; }, 5s));
    owner.reset();
    ASSERT_TRUE(runMainUntil([&] { return left.done.load(); }, 5s));
    EXPECT_THROW(std::rethrow_exception(left.error), ContinuationAbandonedError);
}

// Conditions turning true on other threads while waiters are being listed: every waiter ends (AddressSanitizer
// watches the frames that end while their wait is being set up).
TEST(WaitList, NotifiesRacingTheWaitsLoseNoWaiter) {
    Owner owner;
    constexpr int kWaiters = 2000;
    std::atomic<int> ended{0};
    std::atomic<bool> running{true};
    std::thread bumper([&] {
        // The values only grow, so a condition that turned true stays true, and 1999 satisfies the
        // last waiter. The upper bound keeps v from overflowing.
        for (int v = 1; running.load() && v < (1 << 30); ++v) {
            owner.set(v);
        }
    });
    for (int i = 0; i < kWaiters; ++i) {
        // The loop's i is copied, since it changes before the coroutine may run; the rest is
        // referenced and outlives the waits when they all end.
        spawn(ThreadPool::shared(), [&, i]() -> Task<void> {
            co_await owner.reach(i);
            ++ended;
        });
    }
    // The result is kept and checked only after the join: destroying a joinable std::thread would
    // terminate the program.
    const bool all = runMainUntil([&] { return ended.load() == kWaiters; }, 30s);
    running = false;
    bumper.join();
    EXPECT_TRUE(all) << ended.load() << " of " << kWaiters;
}

} // namespace
