/*
 * Drives repeating and one-shot timers with a clock moved by hand and an executor that queues, so
 * no test waits in real time. A firing takes two steps: clock.advance() gets a job posted to the
 * executor, and runAll() then runs the block, which counts in fired. The tests look at the state
 * between the two steps, at who keeps a timer alive under each lifetime, and at what is left after
 * invalidation. The last test passes no executor and needs no second step.
 */
#include "platform/async/Timer.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace {

using namespace platform::async;
using namespace std::chrono_literals;

// An executor that holds what is posted until the test runs it, so that a firing can be caught between the clock
// and the executor.
class QueuedExecutor final : public Executor {
public:
    void post(Job job) override { jobs.push_back(std::move(job)); }
    // Each job leaves the queue before it runs, so a job may post another; that one runs in the
    // same call and is counted too.
    std::size_t runAll() {
        std::size_t ran = 0;
        while (!jobs.empty()) {
            Job job = std::move(jobs.front());
            jobs.pop_front();
            job();
            ++ran;
        }
        return ran;
    }
    std::deque<Job> jobs;
};

struct TimerFixture : ::testing::Test {
    ManualClock clock;
    std::shared_ptr<QueuedExecutor> executor = std::make_shared<QueuedExecutor>();
    int fired = 0;

    std::shared_ptr<Timer> start(bool repeats, Timer::Lifetime lifetime) {
        return Timer::start(
            clock, executor, 1s, repeats, [this] { ++fired; }, lifetime);
    }
};

TEST_F(TimerFixture, ARepeatingTimerFiresEveryDueIntervalOnItsExecutorUntilInvalidated) {
    for (const auto lifetime : {Timer::Lifetime::whileHeld, Timer::Lifetime::untilInvalidated}) {
        SCOPED_TRACE(static_cast<int>(lifetime));
        // Both rounds share the fixture, so the count starts over. The clock does not: the second
        // round begins at 9 s, where the first one left it.
        fired = 0;
        auto timer = start(true, lifetime);
        clock.advance(999ms);
        EXPECT_EQ(executor->runAll(), 0u) << "the first firing comes one interval after start";
        clock.advance(1ms);
        EXPECT_EQ(fired, 0) << "the block runs on the executor, not on the clock";
        EXPECT_EQ(executor->runAll(), 1u);
        EXPECT_EQ(fired, 1);
        // Intervals end 2 s, 3 s and 4 s after the start, which makes 4 with the first firing.
        clock.advance(3s);
        executor->runAll();
        EXPECT_EQ(fired, 4) << "a clock moved by hand fires every due interval";
        EXPECT_TRUE(timer->isValid());
        timer->invalidate();
        EXPECT_FALSE(timer->isValid());
        clock.advance(5s);
        executor->runAll();
        EXPECT_EQ(fired, 4);
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }
}

TEST_F(TimerFixture, AOneShotTimerFiresOnceAndIsThenInvalid) {
    auto timer = start(false, Timer::Lifetime::whileHeld);
    clock.advance(5s);
    executor->runAll();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(TimerFixture, AFiringAlreadyPostedRunsNothingOnceInvalidated) {
    auto timer = start(true, Timer::Lifetime::untilInvalidated);
    clock.advance(1s);
    // Without a job in the queue at this point, the test would pass without trying anything.
    ASSERT_EQ(executor->jobs.size(), 1u);
    timer->invalidate();
    executor->runAll();
    EXPECT_EQ(fired, 0);
}

TEST_F(TimerFixture, TheLifetimeSaysWhoKeepsTheTimer) {
    // Only a weak pointer is kept, so the returned handle dies at the end of this statement.
    std::weak_ptr<Timer> held = start(true, Timer::Lifetime::whileHeld);
    EXPECT_TRUE(held.expired()) << "dropping the last handle ends a held timer";
    clock.advance(2s);
    executor->runAll();
    EXPECT_EQ(fired, 0);

    std::weak_ptr<Timer> kept = start(true, Timer::Lifetime::untilInvalidated);
    clock.advance(2s);
    executor->runAll();
    EXPECT_EQ(fired, 2) << "a timer that keeps itself runs without a handle";
    ASSERT_FALSE(kept.expired());
    // The handle from lock() is a temporary that ends with this statement, so it cannot keep the
    // timer alive for the check below.
    kept.lock()->invalidate();
    EXPECT_TRUE(kept.expired()) << "invalidated, nothing holds it";

    std::weak_ptr<Timer> oneShot = start(false, Timer::Lifetime::untilInvalidated);
    clock.advance(1s);
    executor->runAll();
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(oneShot.expired()) << "a one-shot timer that kept itself is gone once it fired";
}

TEST_F(TimerFixture, TheBlockMayInvalidateItsTimerAndIsReleasedWhenItIs) {
    auto owner = std::make_shared<int>(0);
    // Declared before the timer is made and captured by reference: a copy taken by the block would
    // still be null.
    std::shared_ptr<Timer> timer;
    timer = Timer::start(
        clock,
        executor,
        1s,
        true,
        [this, owner, &timer] {
            ++fired;
            timer->invalidate();
        },
        Timer::Lifetime::untilInvalidated);
    std::weak_ptr<int> watched = owner;
    // From here the block's copy is the only owner, so watched expires exactly when the block is
    // destroyed.
    owner.reset();
    // Three intervals fall due before the executor runs, so the block invalidates its timer with
    // two of them still to come.
    clock.advance(3s);
    executor->runAll();
    EXPECT_EQ(fired, 1) << "invalidated inside its block, it stops for good";
    EXPECT_TRUE(watched.expired()) << "what the block held is let go";
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Timer, WithoutAnExecutorRunsOnTheMainThreadAtOnceWhenTheClockFiresThere) {
    ManualClock clock;
    int fired = 0;
    auto timer = Timer::start(
        clock, nullptr, 1s, true, [&] { ++fired; }, Timer::Lifetime::whileHeld);
    clock.advance(2s); // the test's thread is the main thread
    EXPECT_EQ(fired, 2);
}

} // namespace
