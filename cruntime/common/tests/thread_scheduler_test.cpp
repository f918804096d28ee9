/*
 * Tests the scheduler that runs tasks on its own worker thread, against the real clock. Each test
 * hands over tasks whose callback, observe(), records the status and thread in an Observed and
 * wakes the test, which blocks in waitFor() until enough callbacks have arrived. Tasks and
 * Observed objects belong to the test, so they must outlive the worker's use of them. The fixture
 * holds one reference to the scheduler, and the tests of release drop it themselves.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/clock.h>
#include <tazu/common/thread.h>
#include <tazu/common/thread_scheduler.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace commontest::threadscheduler {

using namespace std::chrono_literals;

// Shared between the test thread and the worker; the mutex guards runs and ranOn.
struct Observed {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<tazu_task_status> runs;
    std::thread::id ranOn;

    // Tests the count before sleeping, so callbacks that arrived earlier are not missed. Returns
    // false if the limit passes first, which turns a hang into a failed assertion.
    bool waitFor(size_t count, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return runs.size() >= count; });
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return runs.size();
    }
};

// Notifies while still holding the mutex, so a waiter cannot return and destroy the condition
// variable before notify_all has finished with it.
void observe(tazu_task *, void *arg, tazu_task_status status) {
    auto *o = static_cast<Observed *>(arg);
    std::lock_guard<std::mutex> lock(o->mutex);
    o->runs.push_back(status);
    o->ranOn = std::this_thread::get_id();
    o->changed.notify_all();
}

uint64_t nowNs() {
    uint64_t now = 0;
    tazu_high_res_clock_get_ticks(&now);
    return now;
}

class ThreadScheduler : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = tazu_thread_scheduler_new(tazu_default_allocator(), nullptr);
        ASSERT_NE(scheduler, nullptr);
    }
    void TearDown() override {
        // A test that released the scheduler itself sets the pointer to null, so the reference is
        // not dropped twice.
        if (scheduler != nullptr) {
            tazu_thread_scheduler_release(scheduler);
        }
    }
    tazu_thread_scheduler *scheduler = nullptr;
};

TEST_F(ThreadScheduler, ImmediateTaskRunsOnTheWorker) {
    Observed o;
    tazu_task task;
    tazu_task_init(&task, observe, &o, "now");
    tazu_thread_scheduler_schedule_now(scheduler, &task);
    ASSERT_TRUE(o.waitFor(1));
    EXPECT_EQ(o.runs[0], TAZU_TASK_STATUS_RUN_READY);
    EXPECT_NE(o.ranOn, std::this_thread::get_id());
}

TEST_F(ThreadScheduler, FutureTaskWaitsForItsTime) {
    Observed o;
    tazu_task task;
    tazu_task_init(&task, observe, &o, "soon");
    // Due times are absolute readings of the same clock that nowNs() uses, not delays.
    uint64_t due = nowNs() + 50'000'000; // 50 ms
    tazu_thread_scheduler_schedule_future(scheduler, &task, due);
    ASSERT_TRUE(o.waitFor(1));
    EXPECT_GE(nowNs(), due);
    EXPECT_EQ(o.runs[0], TAZU_TASK_STATUS_RUN_READY);
}

TEST_F(ThreadScheduler, CancellingAFarTaskRunsItPromptlyCancelled) {
    Observed o;
    tazu_task task;
    tazu_task_init(&task, observe, &o, "far");
    // One hour ahead, so the task cannot become due during the test and the callback can only come
    // from cancelling.
    tazu_thread_scheduler_schedule_future(scheduler, &task, nowNs() + 3600ull * 1'000'000'000ull);
    // Let the worker take it into its scheduler first, then cancel; also cancel one still being handed over.
    std::this_thread::sleep_for(20ms);
    tazu_thread_scheduler_cancel_task(scheduler, &task);
    ASSERT_TRUE(o.waitFor(1, 2000ms));
    EXPECT_EQ(o.runs[0], TAZU_TASK_STATUS_CANCELED);

    Observed o2;
    tazu_task handedOver;
    tazu_task_init(&handedOver, observe, &o2, "far");
    tazu_thread_scheduler_schedule_future(scheduler, &handedOver, nowNs() + 3600ull * 1'000'000'000ull);
    tazu_thread_scheduler_cancel_task(scheduler, &handedOver);
    ASSERT_TRUE(o2.waitFor(1, 2000ms));
    EXPECT_EQ(o2.runs[0], TAZU_TASK_STATUS_CANCELED);
}

// Cancelling a task that has already run must not run it a second time.
TEST_F(ThreadScheduler, CancellingATaskThatRanDoesNotRunItAgain) {
    Observed o;
    tazu_task task;
    tazu_task_init(&task, observe, &o, "ran");
    tazu_thread_scheduler_schedule_now(scheduler, &task);
    ASSERT_TRUE(o.waitFor(1));
    tazu_thread_scheduler_cancel_task(scheduler, &task);
    // A marker scheduled after the cancel runs after the worker has handled it.
    Observed marker;
    tazu_task markerTask;
    tazu_task_init(&markerTask, observe, &marker, "marker");
    tazu_thread_scheduler_schedule_now(scheduler, &markerTask);
    ASSERT_TRUE(marker.waitFor(1));
    // Releasing the last reference ends the worker's handling of tasks, so the count read next is
    // final.
    tazu_thread_scheduler_release(scheduler);
    scheduler = nullptr;
    EXPECT_EQ(o.count(), 1u);
}

TEST_F(ThreadScheduler, LastReleaseCancelsPendingTasksBeforeReturning) {
    Observed o;
    std::vector<tazu_task> tasks(5);
    for (auto &t : tasks) {
        tazu_task_init(&t, observe, &o, "pending");
        tazu_thread_scheduler_schedule_future(scheduler, &t, nowNs() + 3600ull * 1'000'000'000ull);
    }
    // With a second reference held, the first release below must leave the tasks pending; only the
    // one after it cancels them.
    tazu_thread_scheduler_acquire(scheduler);
    tazu_thread_scheduler_release(scheduler);
    EXPECT_EQ(o.count(), 0u);
    tazu_thread_scheduler_release(scheduler);
    scheduler = nullptr;
    // Reads the count without waiting, since the callbacks must be complete by the time the last
    // release returns.
    ASSERT_EQ(o.count(), tasks.size());
    for (auto s : o.runs) {
        EXPECT_EQ(s, TAZU_TASK_STATUS_CANCELED);
    }
}

TEST_F(ThreadScheduler, ManyThreadsHandOverTasks) {
    Observed o;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    // Sized before any thread starts, so task addresses stay fixed. Each thread uses its own block
    // of 200: thread 2 with i = 5 takes index 405.
    std::vector<tazu_task> tasks(kThreads * kPerThread);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Captures t by value because the loop changes it while earlier threads are still running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                tazu_task *task = &tasks[static_cast<size_t>(t * kPerThread + i)];
                tazu_task_init(task, observe, &o, "many");
                if (i % 2 == 0) {
                    tazu_thread_scheduler_schedule_now(scheduler, task);
                } else {
                    // One millisecond ahead, so timed and immediate tasks are mixed while other
                    // threads are still handing theirs over.
                    tazu_thread_scheduler_schedule_future(scheduler, task, nowNs() + 1'000'000);
                }
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    ASSERT_TRUE(o.waitFor(tasks.size()));
    EXPECT_EQ(o.count(), tasks.size());
}

} // namespace commontest::threadscheduler
