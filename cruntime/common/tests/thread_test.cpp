/*
 * Tests launching, joining, naming and exit callbacks of threads, and the process-wide bookkeeping
 * of managed threads. A launched function reports through a struct passed as its argument, and the
 * test reads that struct after a join. The managed tests hold threads at a Gate, so the test
 * decides when they may finish, and then compare the managed count and the result of joining all.
 * The count and the join time-out are shared by the whole process, so ManagedFixture resets the
 * time-out around each test and expects the count to return to zero.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/error.h>
#include <tazu/common/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ThreadFixture : ::testing::Test {
    tazu_thread thread{};
    void SetUp() override { tazu_thread_init(&thread, tazu_default_allocator()); }
};

TEST_F(ThreadFixture, JoinOfNeverLaunchedThreadSucceeds) {
    EXPECT_EQ(TAZU_THREAD_NOT_CREATED, tazu_thread_get_detach_state(&thread));
    // Joining a handle that was never launched is a successful no-op and leaves its state alone,
    // so callers need not track whether the launch happened.
    EXPECT_EQ(0, tazu_thread_join(&thread));
    EXPECT_EQ(TAZU_THREAD_NOT_CREATED, tazu_thread_get_detach_state(&thread));
}

// Filled in by the launched thread and read by the test after the join, which orders the plain
// fields between the two threads.
struct Seen {
    std::atomic<bool> ran{false};
    tazu_thread_id_t self{};
    size_t stack = 0;
    std::string name;
};

// Asks pthreads what the running thread really got, instead of trusting the options passed to
// launch. The ran flag is set last, after every other field is filled in.
void recordSelf(void *arg) {
    auto *seen = static_cast<Seen *>(arg);
    seen->self = tazu_thread_current_thread_id();
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &seen->stack);
        pthread_attr_destroy(&attr);
    }
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    seen->name = name;
    seen->ran = true;
}

TEST_F(ThreadFixture, LaunchRunsFunctionAndJoinCompletes) {
    Seen seen;
    ASSERT_EQ(0, tazu_thread_launch(&thread, recordSelf, &seen, nullptr));
    EXPECT_EQ(TAZU_THREAD_JOINABLE, tazu_thread_get_detach_state(&thread));
    ASSERT_EQ(0, tazu_thread_join(&thread));
    EXPECT_EQ(TAZU_THREAD_JOIN_COMPLETED, tazu_thread_get_detach_state(&thread));
    EXPECT_TRUE(seen.ran);
    // The id stored in the handle must match what the thread saw of itself, and still be readable
    // after the join.
    EXPECT_TRUE(tazu_thread_thread_id_equal(seen.self, tazu_thread_get_id(&thread)));
    EXPECT_FALSE(tazu_thread_thread_id_equal(seen.self, tazu_thread_current_thread_id()));
    tazu_thread_clean_up(&thread);
}

TEST(Thread, StackSizeOptions) {
    // Read from a fresh attribute object, since the default stack size depends on the system's
    // settings and cannot be written as a constant.
    size_t platform_default = 0;
    {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_getstacksize(&attr, &platform_default);
        pthread_attr_destroy(&attr);
    }
    // A non-zero want_exactly selects the exact comparison; zero falls back to want_at_least. The
    // 8192-byte request therefore expects the platform default itself, while a request of 0 only
    // has to give 1 MiB or more.
    struct Case {
        const char *name;
        uint64_t requested;
        size_t want_at_least;
        size_t want_exactly;
    };
    const Case cases[] = {
        {"tiny request keeps the platform default", 8192, 0, platform_default},
        {"zero gives at least 1 MiB", 0, 1024 * 1024, 0},
        // Larger than the default, since the C library may hand a smaller request a cached bigger stack.
        {"16 MiB is honoured", 16 * 1024 * 1024, 16 * 1024 * 1024, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_thread thread;
        tazu_thread_init(&thread, tazu_default_allocator());
        // Works on a copy, because the pointer refers to the library's own default options.
        tazu_thread_options options = *tazu_default_thread_options();
        options.stack_size = c.requested;
        Seen seen;
        ASSERT_EQ(0, tazu_thread_launch(&thread, recordSelf, &seen, &options));
        ASSERT_EQ(0, tazu_thread_join(&thread));
        if (c.want_exactly) {
            EXPECT_EQ(c.want_exactly, seen.stack);
        } else {
            EXPECT_GE(seen.stack, c.want_at_least);
        }
    }
}

TEST_F(ThreadFixture, NameIsSetAndCutToPlatformLimit) {
    tazu_thread_options options = *tazu_default_thread_options();
    const char *long_name = "TazuLoggerWithAVeryLongName";
    options.name = tazu_byte_cursor_from_c_str(long_name);
    Seen seen;
    ASSERT_EQ(0, tazu_thread_launch(&thread, recordSelf, &seen, &options));
    ASSERT_EQ(0, tazu_thread_join(&thread));
    // Linux keeps thread names in 16 bytes including the terminator, so 15 characters survive:
    // "TazuLoggerWithA". A name that is too long is cut instead of failing the launch or being
    // dropped.
    EXPECT_EQ(std::string(long_name, 15), seen.name);
}

// A stack no machine can map: creation fails, the pinned launch is retried unpinned, and the error says why.
TEST(Thread, LaunchFailureIsReportedAndLeavesNoManagedCount) {
    // A managed handle stays in the managed state even though its launch failed, while a manual
    // one goes back to, or stays at, not created.
    struct Case {
        const char *name;
        tazu_thread_join_strategy strategy;
        int32_t cpu_id;
        tazu_thread_detach_state want_state;
    };
    const Case cases[] = {
        {"manual", TAZU_TJS_MANUAL, -1, TAZU_THREAD_NOT_CREATED},
        {"manual pinned, retried", TAZU_TJS_MANUAL, 0, TAZU_THREAD_NOT_CREATED},
        {"managed", TAZU_TJS_MANAGED, -1, TAZU_THREAD_MANAGED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_thread thread;
        tazu_thread_init(&thread, tazu_default_allocator());
        tazu_thread_options options = *tazu_default_thread_options();
        // 2^50 bytes is 1 PiB, far beyond what thread creation can reserve.
        options.stack_size = uint64_t{1} << 50;
        options.join_strategy = c.strategy;
        options.cpu_id = c.cpu_id;
        Seen seen;
        // Compared with the value after the failure instead of with zero, as the count covers the
        // whole process.
        size_t managed_before = tazu_thread_get_managed_thread_count();
        EXPECT_EQ(-1, tazu_thread_launch(&thread, recordSelf, &seen, &options));
        int error = tazu_last_error();
        // Which error arrives depends on how the system turns down the stack, so any of the three
        // is accepted and the actual name is printed otherwise.
        EXPECT_TRUE(
            error == TAZU_ERROR_THREAD_INSUFFICIENT_RESOURCE || error == TAZU_ERROR_OOM ||
            error == TAZU_ERROR_THREAD_INVALID_SETTINGS)
            << tazu_error_name(error);
        EXPECT_EQ(c.want_state, tazu_thread_get_detach_state(&thread));
        EXPECT_EQ(managed_before, tazu_thread_get_managed_thread_count());
        EXPECT_FALSE(seen.ran);
    }
}

TEST(Thread, ReadingNamesIsNotSupported) {
    // A non-null start value, never dereferenced, shows that the failing call resets the output to
    // null.
    tazu_string *name = reinterpret_cast<tazu_string *>(0x1);
    EXPECT_EQ(-1, tazu_thread_current_name(tazu_default_allocator(), &name));
    EXPECT_EQ(TAZU_ERROR_PLATFORM_NOT_SUPPORTED, tazu_last_error());
    EXPECT_EQ(nullptr, name);
}

struct ExitLog {
    std::mutex lock;
    std::vector<std::string> events;
    void add(const std::string &e) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(e);
    }
};

// Lets exitA and exitB find the log, as they are registered with a null argument. It must be set
// before the launch and stay valid until the join, since the callbacks run on the launched thread.
ExitLog *g_exit_log = nullptr;

void exitA(void *) {
    g_exit_log->add("A");
}
void exitB(void *) {
    g_exit_log->add("B");
}

// Logs "body" after both registrations, so its place at the front of the log proves that
// registering does not call anything. The callbacks then run in reverse: B, then A.
void registerExits(void *) {
    EXPECT_EQ(0, tazu_thread_current_at_exit(exitA, nullptr));
    EXPECT_EQ(0, tazu_thread_current_at_exit(exitB, nullptr));
    g_exit_log->add("body");
}

TEST_F(ThreadFixture, AtExitCallbacksRunNewestFirstAfterTheBody) {
    ExitLog log;
    g_exit_log = &log;
    ASSERT_EQ(0, tazu_thread_launch(&thread, registerExits, nullptr, nullptr));
    ASSERT_EQ(0, tazu_thread_join(&thread));
    EXPECT_EQ((std::vector<std::string>{"body", "B", "A"}), log.events);
    g_exit_log = nullptr;
}

TEST(Thread, AtExitOutsideRuntimeThreadFails) {
    // The test's own thread was not started by tazu_thread_launch, so it has no place to keep exit
    // callbacks and the call must fail.
    EXPECT_EQ(-1, tazu_thread_current_at_exit(exitA, nullptr));
    EXPECT_EQ(TAZU_ERROR_THREAD_NOT_JOINABLE, tazu_last_error());
}

TEST(Thread, SleepWaitsAtLeastTheGivenTime) {
    auto start = std::chrono::steady_clock::now();
    // The argument is in nanoseconds: 20,000,000 is the 20 ms compared below.
    EXPECT_EQ(0, tazu_thread_current_sleep(20000000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

// Holds launched threads until the test lets them go, and counts those that got through. The
// counter is atomic because several threads raise it without taking the lock.
struct Gate {
    std::mutex lock;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> finished{0};
    void wait() {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers a gate opened before the thread arrives, as well as spurious
        // wake-ups.
        cv.wait(guard, [&] { return open; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> guard(lock);
            open = true;
        }
        cv.notify_all();
    }
};

void waitAtGate(void *arg) {
    auto *gate = static_cast<Gate *>(arg);
    gate->wait();
    gate->finished++;
}

void finishAtOnce(void *arg) {
    static_cast<Gate *>(arg)->finished++;
}

struct ManagedFixture : ::testing::Test {
    // A time-out of zero means waiting without limit. It is set again in TearDown because some
    // tests shorten it, and the final join there must outlast threads that are still ending.
    void SetUp() override {
        tazu_thread_initialize_thread_management();
        tazu_thread_set_managed_join_timeout_ns(0);
    }
    void TearDown() override {
        tazu_thread_set_managed_join_timeout_ns(0);
        EXPECT_EQ(0, tazu_thread_join_all_managed());
        EXPECT_EQ(0u, tazu_thread_get_managed_thread_count());
    }
    static tazu_thread_options managed() {
        tazu_thread_options options = *tazu_default_thread_options();
        options.join_strategy = TAZU_TJS_MANAGED;
        return options;
    }
    // Polls every millisecond for up to 10 seconds and returns either way, so the caller has to
    // check the count itself.
    static void waitForCount(size_t want) {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (tazu_thread_get_managed_thread_count() != want && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(ManagedFixture, FinishedThreadsAreJoinedByTheNextAndTheLastByJoinAll) {
    Gate gate;
    tazu_thread_options options = managed();
    for (int i = 0; i < 3; ++i) {
        tazu_thread thread;
        tazu_thread_init(&thread, tazu_default_allocator());
        ASSERT_EQ(0, tazu_thread_launch(&thread, finishAtOnce, &gate, &options));
        EXPECT_EQ(TAZU_THREAD_MANAGED, tazu_thread_get_detach_state(&thread));
        // The handle is neither joinable nor detached by the launcher.
        EXPECT_EQ(0, tazu_thread_join(&thread));
        // A finished managed thread stays counted until something joins it. The second launch
        // raises the count to 2, and it falls back to 1 when that thread ends and joins the first.
        // The last one has no successor, so it is left for the join of all.
        waitForCount(1);
        EXPECT_EQ(1u, tazu_thread_get_managed_thread_count());
    }
    EXPECT_EQ(0, tazu_thread_join_all_managed());
    EXPECT_EQ(0u, tazu_thread_get_managed_thread_count());
    EXPECT_EQ(3, gate.finished);
}

TEST_F(ManagedFixture, JoinAllWaitsForRunningThreads) {
    Gate gate;
    tazu_thread_options options = managed();
    for (int i = 0; i < 4; ++i) {
        tazu_thread thread;
        tazu_thread_init(&thread, tazu_default_allocator());
        ASSERT_EQ(0, tazu_thread_launch(&thread, waitAtGate, &gate, &options));
    }
    // Exact, because none of the four can finish while the gate is closed.
    EXPECT_EQ(4u, tazu_thread_get_managed_thread_count());
    // Opens the gate from another thread, since the test's own thread is about to block in the
    // join. The delay makes it likely that the join is already waiting by then.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate.release();
    });
    EXPECT_EQ(0, tazu_thread_join_all_managed());
    EXPECT_EQ(4, gate.finished);
    EXPECT_EQ(0u, tazu_thread_get_managed_thread_count());
    opener.join();
}

TEST_F(ManagedFixture, JoinAllGivesUpAfterTheTimeOut) {
    Gate gate;
    tazu_thread_options options = managed();
    tazu_thread thread;
    tazu_thread_init(&thread, tazu_default_allocator());
    ASSERT_EQ(0, tazu_thread_launch(&thread, waitAtGate, &gate, &options));
    // One millisecond, against a thread that cannot finish while the gate is closed, so the join
    // has to time out.
    tazu_thread_set_managed_join_timeout_ns(1000000);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, tazu_thread_join_all_managed());
    EXPECT_EQ(TAZU_ERROR_COND_VARIABLE_TIMED_OUT, tazu_last_error());
    // The bound is generous for a slow machine but still tells a time-out from an endless wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(0, gate.finished);
    // The thread still uses the gate on this stack after the failed join. It has to be let go and
    // joined without a limit before the test returns.
    gate.release();
    tazu_thread_set_managed_join_timeout_ns(0);
    EXPECT_EQ(0, tazu_thread_join_all_managed());
    EXPECT_EQ(1, gate.finished);
}

// A thread only counted as unjoined (as a running event loop's is) holds up the join of all, not the join of the
// managed launches.
TEST_F(ManagedFixture, JoiningTheManagedLaunchesWaitsForThemAloneAndOnlyUntilItsTimeOut) {
    Gate gate;
    tazu_thread_options options = managed();
    // Raises the count by one with no thread behind it, so nothing but the matching decrement can
    // bring it down again.
    tazu_thread_increment_unjoined_count();
    tazu_thread thread;
    tazu_thread_init(&thread, tazu_default_allocator());
    ASSERT_EQ(0, tazu_thread_launch(&thread, waitAtGate, &gate, &options));
    EXPECT_EQ(-1, tazu_thread_join_managed_launches_within(1000000));
    EXPECT_EQ(TAZU_ERROR_COND_VARIABLE_TIMED_OUT, tazu_last_error());
    gate.release();
    EXPECT_EQ(0, tazu_thread_join_managed_launches_within(5000000000ULL));
    EXPECT_EQ(1, gate.finished);
    // The launched thread has been joined; the one left is the manual increment.
    EXPECT_EQ(1u, tazu_thread_get_managed_thread_count());
    tazu_thread_set_managed_join_timeout_ns(1000000);
    EXPECT_EQ(-1, tazu_thread_join_all_managed());
    // Must come before TearDown, whose join has no time limit and would wait for this count
    // forever.
    tazu_thread_decrement_unjoined_count();
}

// Measures processor time of the calling thread alone, so sleeping adds next to nothing and work
// in other threads is not included. For example, 2 s and 500,000,000 ns give 2.5.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Waiting for the last running managed thread sleeps on the condition variable instead of spinning.
TEST_F(ManagedFixture, JoinAllSleepsWhileTheLastThreadRuns) {
    Gate gate;
    tazu_thread_options options = managed();
    tazu_thread thread;
    tazu_thread_init(&thread, tazu_default_allocator());
    ASSERT_EQ(0, tazu_thread_launch(&thread, waitAtGate, &gate, &options));
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        gate.release();
    });
    double cpu_before = threadCpuSeconds();
    EXPECT_EQ(0, tazu_thread_join_all_managed());
    double cpu_used = threadCpuSeconds() - cpu_before;
    opener.join();
    EXPECT_EQ(1, gate.finished);
    // The gate stays closed for about 0.3 s of real time. A spinning join would burn close to that
    // much processor time, while a sleeping one stays far below the 0.1 s limit.
    EXPECT_LT(cpu_used, 0.1) << "join-all busy-waited";
}

} // namespace
