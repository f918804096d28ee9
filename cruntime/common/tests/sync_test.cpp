/*
 * Checks the runtime's mutexes, condition variables, read-write locks, reference counts, call-once
 * flags and clocks, many of them by racing threads against each other. Where a second thread is
 * expected to fail, it stores its own result and error, and the test compares them after join.
 * Timed tests measure in nanoseconds with the high-resolution clock and leave wide margins for
 * scheduling delay. Condition variable waits are entered with the fixture's mutex locked and
 * return with it still locked, on timeout as well as on success.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/clock.h>
#include <tazu/common/condition_variable.h>
#include <tazu/common/error.h>
#include <tazu/common/mutex.h>
#include <tazu/common/ref_count.h>
#include <tazu/common/rw_lock.h>
#include <tazu/common/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <chrono>
#include <thread>
#include <vector>

namespace {

uint64_t nowNs() {
    uint64_t t = 0;
    EXPECT_EQ(0, tazu_high_res_clock_get_ticks(&t));
    return t;
}

TEST(Mutex, TryLockOfHeldMutexTimesOutAndOwnerKeepsIt) {
    tazu_mutex mutex{};
    ASSERT_EQ(0, tazu_mutex_init(&mutex));
    ASSERT_EQ(0, tazu_mutex_lock(&mutex));
    int result = 0;
    int error = 0;
    // The attempt is made from another thread because this one already holds the mutex. The error
    // is read there too, right after the failing call, and join orders these plain int writes
    // before the checks.
    std::thread other([&] {
        result = tazu_mutex_try_lock(&mutex);
        error = tazu_last_error();
    });
    other.join();
    EXPECT_EQ(-1, result);
    EXPECT_EQ(TAZU_ERROR_MUTEX_TIMEOUT, error);
    EXPECT_EQ(0, tazu_mutex_unlock(&mutex));
    EXPECT_EQ(0, tazu_mutex_try_lock(&mutex));
    EXPECT_EQ(0, tazu_mutex_unlock(&mutex));
    tazu_mutex_clean_up(&mutex);
    // A second clean-up must do nothing, which the cleared initialized flag makes possible to
    // tell.
    tazu_mutex_clean_up(&mutex);
    EXPECT_FALSE(mutex.initialized);
}

TEST(Mutex, StaticMutexSerialisesThreads) {
    // Usable straight from its static initialiser, with no init call.
    static tazu_mutex s_mutex = TAZU_MUTEX_INIT;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                tazu_mutex_lock(&s_mutex);
                // A plain long, so the mutex alone protects it. Without exclusion, increments
                // would get lost and the total would usually fall short of 8 * 10000 = 80000.
                ++counter;
                tazu_mutex_unlock(&s_mutex);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(80000, counter);
}

TEST(ConditionVariable, CleanUpOfUninitialisedRecordIsHarmless) {
    tazu_condition_variable cv{};
    // The zeroed record has never been initialised, so clean-up must notice that and not pass it
    // on to the system.
    tazu_condition_variable_clean_up(&cv);
    ASSERT_EQ(0, tazu_condition_variable_init(&cv));
    tazu_condition_variable_clean_up(&cv);
    tazu_condition_variable_clean_up(&cv);
    EXPECT_FALSE(cv.initialized);
}

struct CvFixture : ::testing::Test {
    tazu_mutex mutex{};
    tazu_condition_variable cv{};
    void SetUp() override {
        ASSERT_EQ(0, tazu_mutex_init(&mutex));
        ASSERT_EQ(0, tazu_condition_variable_init(&cv));
    }
    void TearDown() override {
        // Teardown runs in the reverse order of set-up: the condition variable goes before the
        // mutex its waiters use.
        tazu_condition_variable_clean_up(&cv);
        tazu_mutex_clean_up(&mutex);
    }
};

bool alwaysTrue(void *) {
    return true;
}
// The context must point to a std::atomic<bool>; the cast has no way to check it.
bool flagSet(void *ctx) {
    return static_cast<std::atomic<bool> *>(ctx)->load();
}

TEST_F(CvFixture, PredicateWaitReturnsAtOnceWhenPredicateHolds) {
    tazu_mutex_lock(&mutex);
    EXPECT_EQ(0, tazu_condition_variable_wait_pred(&cv, &mutex, alwaysTrue, nullptr));
    // Even with no time to wait, the predicate is tested before the timeout, so the result is
    // success.
    EXPECT_EQ(0, tazu_condition_variable_wait_for_pred(&cv, &mutex, 0, alwaysTrue, nullptr));
    tazu_mutex_unlock(&mutex);
}

TEST_F(CvFixture, ZeroOrNegativeWaitTimesOutPromptly) {
    // Waits are in nanoseconds. INT64_MIN is the extreme case: it can't be negated in 64 bits, and
    // adding it to a current time must not yield a far-off deadline.
    for (int64_t wait : {int64_t{0}, int64_t{-1}, int64_t{-5000000000}, INT64_MIN}) {
        SCOPED_TRACE(wait);
        tazu_mutex_lock(&mutex);
        uint64_t start = nowNs();
        EXPECT_EQ(-1, tazu_condition_variable_wait_for(&cv, &mutex, wait));
        EXPECT_EQ(TAZU_ERROR_COND_VARIABLE_TIMED_OUT, tazu_last_error());
        tazu_mutex_unlock(&mutex);
        // Half a second is generous for a wait that should not block at all, yet far below any
        // real long wait.
        EXPECT_LT(nowNs() - start, 500000000u);
    }
}

TEST_F(CvFixture, PredicateWaitEndsWhenNotifiedAndTrue) {
    std::atomic<bool> flag{false};
    std::thread notifier([&] {
        // The pause lets the main thread reach its wait first. If it is late, the flag is already
        // set and the wait returns at once, so either order passes. The 10-second limit below only
        // keeps a lost notification from hanging the run.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tazu_mutex_lock(&mutex);
        flag = true;
        tazu_condition_variable_notify_all(&cv);
        tazu_mutex_unlock(&mutex);
    });
    tazu_mutex_lock(&mutex);
    EXPECT_EQ(0, tazu_condition_variable_wait_for_pred(&cv, &mutex, 10000000000, flagSet, &flag));
    tazu_mutex_unlock(&mutex);
    notifier.join();
}

// Spurious-looking wake-ups (notifications that leave the predicate false) must not push the deadline out:
// the wait ends at the original deadline.
TEST_F(CvFixture, TimedPredicateWaitKeepsItsOriginalDeadlineAcrossWakeUps) {
    std::atomic<bool> stop{false};
    std::atomic<bool> never{false};
    std::thread notifier([&] {
        // The notifier gives up after 3 seconds, so the test still ends if each wake-up restarts
        // the full wait.
        uint64_t give_up = nowNs() + 3000000000ull;
        while (!stop && nowNs() < give_up) {
            tazu_mutex_lock(&mutex);
            tazu_condition_variable_notify_all(&cv);
            tazu_mutex_unlock(&mutex);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    tazu_mutex_lock(&mutex);
    uint64_t start = nowNs();
    // Waits 150 ms while a notification arrives about every 10 ms, so roughly a dozen wake-ups
    // find the predicate false. If each restarted the timeout, the wait would last until the
    // notifier gave up, well over the 1.5-second bound.
    int result = tazu_condition_variable_wait_for_pred(&cv, &mutex, 150000000, flagSet, &never);
    // Read before any other runtime call has a chance to replace it.
    int error = tazu_last_error();
    uint64_t elapsed = nowNs() - start;
    // Must come before the join, since the notifier may be blocked on this mutex.
    tazu_mutex_unlock(&mutex);
    stop = true;
    notifier.join();
    EXPECT_EQ(-1, result);
    EXPECT_EQ(TAZU_ERROR_COND_VARIABLE_TIMED_OUT, error);
    EXPECT_GE(elapsed, 140000000u);
    EXPECT_LT(elapsed, 1500000000u) << "wake-ups extended the deadline";
}

TEST(RwLock, ReadersShareWritersExclude) {
    tazu_rw_lock lock{};
    ASSERT_EQ(0, tazu_rw_lock_init(&lock));
    ASSERT_EQ(0, tazu_rw_lock_rlock(&lock));
    int try_read = -2;
    int try_write = -2;
    int write_error = 0;
    std::thread other([&] {
        try_read = tazu_rw_lock_try_rlock(&lock);
        if (try_read == 0) {
            // The extra read lock has to go back before the write attempt, so that the only thing
            // blocking the writer is the main thread's read lock.
            tazu_rw_lock_runlock(&lock);
        }
        try_write = tazu_rw_lock_try_wlock(&lock);
        write_error = tazu_last_error();
    });
    other.join();
    EXPECT_EQ(0, try_read);
    EXPECT_EQ(-1, try_write);
    EXPECT_EQ(TAZU_ERROR_MUTEX_TIMEOUT, write_error);
    EXPECT_EQ(0, tazu_rw_lock_runlock(&lock));
    // With the last reader gone, a writer gets in without waiting.
    EXPECT_EQ(0, tazu_rw_lock_try_wlock(&lock));
    EXPECT_EQ(0, tazu_rw_lock_wunlock(&lock));
    tazu_rw_lock_clean_up(&lock);
}

struct Counted {
    tazu_ref_count rc;
    std::atomic<int> destroyed{0};
};

void onZero(void *object) {
    static_cast<Counted *>(object)->destroyed++;
}

TEST(RefCount, ReleaseReturnsNewCountAndDestroysAtZero) {
    Counted c;
    tazu_ref_count_init(&c.rc, &c, onZero);
    // The count starts at 1 and acquire makes it 2, returning the object itself. The releases then
    // report 1 and 0, and the callback runs only on the second.
    EXPECT_EQ(&c, tazu_ref_count_acquire(&c.rc));
    EXPECT_EQ(1u, tazu_ref_count_release(&c.rc));
    EXPECT_EQ(0, c.destroyed);
    EXPECT_EQ(0u, tazu_ref_count_release(&c.rc));
    EXPECT_EQ(1, c.destroyed);
}

void releaseMany(void *arg) {
    auto *c = static_cast<Counted *>(arg);
    for (int i = 0; i < 1000; ++i) {
        tazu_ref_count_release(&c->rc);
    }
}

TEST(RefCount, ReleasedFromManyThreadsFreesOnce) {
    for (int round = 0; round < 20; ++round) {
        Counted c;
        tazu_ref_count_init(&c.rc, &c, onZero);
        // One initial reference plus 7999 acquires gives 8000, exactly what eight threads drop at
        // 1000 each. Zero is therefore reached once, by whichever thread releases last.
        for (int i = 0; i < 8 * 1000 - 1; ++i) {
            tazu_ref_count_acquire(&c.rc);
        }
        std::vector<tazu_thread> threads(8);
        for (auto &t : threads) {
            tazu_thread_init(&t, tazu_default_allocator());
            ASSERT_EQ(0, tazu_thread_launch(&t, releaseMany, &c, nullptr));
        }
        for (auto &t : threads) {
            EXPECT_EQ(0, tazu_thread_join(&t));
        }
        EXPECT_EQ(1, c.destroyed);
    }
}

struct OnceCtx {
    std::atomic<int> runs{0};
};

void countRun(void *ctx) {
    static_cast<OnceCtx *>(ctx)->runs++;
}

TEST(CallOnce, RunsOnceAcrossRuntimeAndForeignThreads) {
    static tazu_thread_once s_flag = TAZU_THREAD_ONCE_STATIC_INIT;
    OnceCtx ctx;
    std::vector<std::thread> foreign;
    for (int i = 0; i < 4; ++i) {
        foreign.emplace_back([&] { tazu_thread_call_once(&s_flag, countRun, &ctx); });
    }
    std::vector<tazu_thread> runtime(4);
    // Captures nothing, so it converts to the function pointer that launch expects. The flag is
    // static and reachable without capture, while ctx travels through arg.
    auto body = [](void *arg) { tazu_thread_call_once(&s_flag, countRun, arg); };
    for (auto &t : runtime) {
        tazu_thread_init(&t, tazu_default_allocator());
        ASSERT_EQ(0, tazu_thread_launch(&t, body, &ctx, nullptr));
    }
    for (auto &t : foreign) {
        t.join();
    }
    for (auto &t : runtime) {
        tazu_thread_join(&t);
    }
    // Eight threads, four std::thread and four of the runtime's own, share one flag, and the
    // callback may run for only one of them.
    EXPECT_EQ(1, ctx.runs);
}

TEST(Clock, HighResolutionClockNeverDecreases) {
    uint64_t previous = nowNs();
    for (int i = 0; i < 10000; ++i) {
        uint64_t next = nowNs();
        ASSERT_GE(next, previous);
        previous = next;
    }
}

TEST(Clock, SystemClockMatchesUnixTime) {
    // time() reads a coarse clock that may lag by a tick; it must still agree to the second, give or take that tick.
    time_t before = time(nullptr);
    uint64_t ticks = 0;
    ASSERT_EQ(0, tazu_sys_clock_get_ticks(&ticks));
    time_t after = time(nullptr);
    EXPECT_GE(static_cast<time_t>(ticks / 1000000000ull), before);
    EXPECT_LE(static_cast<time_t>(ticks / 1000000000ull), after + 1);
    // Read after ticks, from the precise real-time clock, so ticks may not exceed it. This
    // compares whole nanoseconds, where the checks above compare seconds.
    timespec precise{};
    clock_gettime(CLOCK_REALTIME, &precise);
    EXPECT_LE(ticks, static_cast<uint64_t>(precise.tv_sec) * 1000000000ull + static_cast<uint64_t>(precise.tv_nsec));
}

} // namespace

// C linkage keeps the name unmangled, so the linker can match it to a function compiled as C.
extern "C" int tazu_test_static_mutex_from_c(void);

TEST(Headers, StaticMutexDefinedInCLocks) {
    EXPECT_EQ(1, tazu_test_static_mutex_from_c());
}
