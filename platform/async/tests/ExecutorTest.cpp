/*
 * Checks how jobs posted to the main executor, the thread pool and serial queues are ordered,
 * serialised and reported when they throw. Main-executor jobs run only while the main thread
 * pumps, so tests that depend on them post first and then call runMainUntil with a condition and a
 * time limit. Pool and serial-queue jobs run elsewhere; there the pump serves as a bounded wait on
 * an atomic or a locked list. The throwing-job test shares a global list with a process-wide
 * reporter, which is why that list has its own mutex.
 */
#include "platform/async/MainExecutor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/SerialQueue.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"
#include "platform/core/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::async;
using platform::core::isMainThread;

TEST(MainExecutor, RunsPostedJobsInOrderOnlyWhenTheMainContextIsPumped) {
    // Needs no lock: the jobs push from the main thread, and the same thread reads it in the
    // conditions and checks.
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            MainExecutor::shared().post([&order, i] {
                EXPECT_TRUE(isMainThread());
                order.push_back(i);
            });
        }
    });
    // Joining before pumping proves two things at once: all 100 posts have been made, and none of
    // them ran on the posting thread.
    poster.join();
    EXPECT_TRUE(order.empty());
    // An ASSERT, because the loop below indexes up to order[99] and must not run on a shorter
    // vector.
    ASSERT_TRUE(runMainUntil([&] { return order.size() == 100; }, std::chrono::seconds(5)));
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(order[i], i);
    }
}

TEST(MainExecutor, KeepsPostingOrderWhenAJobRunsANestedLoop) {
    std::vector<int> order;
    MainExecutor::shared().post([&] {
        order.push_back(1);
        // Posted while job 1 is still running, so it queues behind job 2: the queue goes from [1,
        // 2] to [2, 3], and the nested loop inside job 1 drains both.
        MainExecutor::shared().post([&] { order.push_back(3); });
        // A modal wait: the nested loop must run job 2 (posted earlier) before job 3.
        runMainUntil([&] { return order.size() == 3; }, std::chrono::seconds(5));
    });
    MainExecutor::shared().post([&] { order.push_back(2); });
    ASSERT_TRUE(runMainUntil([&] { return order.size() == 3; }, std::chrono::seconds(5)));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainExecutor, KeepsRunningAfterAJobThrows) {
    bool after = false;
    // The exception must stop at the executor. If it escaped into the pump, it would leave
    // runMainUntil and the second job would never set the flag.
    MainExecutor::shared().post([] { throw std::runtime_error("job failure"); });
    MainExecutor::shared().post([&] { after = true; });
    EXPECT_TRUE(runMainUntil([&] { return after; }, std::chrono::seconds(5)));
}

// Guards g_reported, since the reporter is called for jobs that fail on pool threads as well as on
// the main thread.
std::mutex g_reportedMutex;
std::vector<std::string> g_reported;

TEST(Executors, ReportAThrowingJobByTheExecutorsNameAndRunTheNext) {
    platform::core::setCallbackFailureReporter([](std::string_view callback, std::string_view failure) {
        std::lock_guard lock(g_reportedMutex);
        g_reported.push_back(std::string(callback) + ": " + std::string(failure));
    });
    struct Case {
        const char *name;
        std::shared_ptr<Executor> executor;
        // The full line as the reporter builds it: the callback's description, a colon and a
        // space, then the exception's text.
        std::string want;
    };
    const Case kCases[] = {
        {"main", MainExecutor::shared().shared_from_this(), "A job on the main thread: job failure"},
        {"pool", ThreadPool::shared().shared_from_this(), "A job on the thread pool: job failure"},
        {"serial", SerialQueue::create("com.quorvel.test"), "A job on the serial queue com.quorvel.test: job failure"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        {
            // Each case starts from an empty list, so the comparison at the end sees only this
            // executor's report. The inner scope frees the mutex before anything is posted, as the
            // reporter takes it too.
            std::lock_guard lock(g_reportedMutex);
            g_reported.clear();
        }
        std::atomic<bool> after{false};
        c.executor->post([] { throw std::runtime_error("job failure"); });
        c.executor->post([&] { after = true; });
        // Pool threads may run the second job before the first one's report is in: wait for both.
        EXPECT_TRUE(runMainUntil(
            [&] {
                std::lock_guard lock(g_reportedMutex);
                return after.load() && !g_reported.empty();
            },
            std::chrono::seconds(5)));
        std::lock_guard lock(g_reportedMutex);
        // Exact equality also shows that the second job, which succeeds, adds no report of its
        // own.
        EXPECT_EQ(g_reported, (std::vector<std::string>{c.want}));
    }
    // The reporter outlives this test, so it is replaced before other tests run in the same
    // process.
    platform::core::setCallbackFailureReporter(nullptr);
}

TEST(ResumeOn, HopsBetweenThePoolAndTheMainThread) {
    auto hop = []() -> Task<std::vector<bool>> {
        std::vector<bool> onMain;
        onMain.push_back(isMainThread());
        co_await resumeOn(ThreadPool::shared());
        onMain.push_back(isMainThread());
        co_await resumeOn(MainExecutor::shared());
        onMain.push_back(isMainThread());
        co_return onMain;
    };
    // The last hop can finish only if syncWait runs main-executor jobs while it blocks the main
    // thread; otherwise the coroutine would never come back to it.
    EXPECT_EQ(syncWait(hop()), (std::vector<bool>{true, false, true}));
}

TEST(SerialQueue, KeepsFifoOrderAndRunsOneJobAtATimeUnderConcurrentPosting) {
    auto queue = SerialQueue::create("test.fifo");
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::mutex postMutex;
    int nextTicket = 0;
    // Deliberately unlocked although jobs may run on different threads: the queue's promise of one
    // job at a time is what protects it, along with labels.
    std::vector<int> ran;
    ran.reserve(kThreads * kPerThread);
    std::atomic<int> inFlight{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> finished{0};
    std::vector<std::string> labels;

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                // The ticket is taken in the same critical section as the post, so tickets are posting order.
                std::lock_guard lock(postMutex);
                int ticket = nextTicket++;
                queue->post([&, ticket] {
                    // fetch_add returns the count before the increment, so anything but 0 means
                    // another job is between its entry here and its fetch_sub.
                    if (inFlight.fetch_add(1) != 0) {
                        overlaps.fetch_add(1);
                    }
                    ran.push_back(ticket);
                    if (ticket == 0) {
                        labels.push_back(platform::core::currentThreadDescription());
                    }
                    inFlight.fetch_sub(1);
                    // Counted last, after the job's writes to ran and labels, so once the main
                    // thread reads 8 * 2000 = 16000 it can read both without a lock.
                    finished.fetch_add(1);
                });
            }
        });
    }
    for (auto &p : posters) {
        p.join();
    }
    ASSERT_TRUE(runMainUntil([&] { return finished.load() == kThreads * kPerThread; }, std::chrono::seconds(20)));
    EXPECT_EQ(overlaps.load(), 0);
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        ASSERT_EQ(ran[i], i) << "out of order at " << i;
    }
    // Only ticket 0 records its thread's description, so one entry is expected: the queue's name,
    // visible to code running inside its jobs.
    EXPECT_EQ(labels, (std::vector<std::string>{"test.fifo"}));
}

TEST(SerialQueue, RunsWhatIsQueuedAfterTheLastOwnerLetsGo) {
    std::atomic<int> ran{0};
    {
        // The test's handle goes away at the end of this block, possibly with jobs still queued.
        // Those jobs must run all the same, and they may use ran because it is declared outside
        // the block.
        auto queue = SerialQueue::create("test.release");
        for (int i = 0; i < 100; ++i) {
            queue->post([&] { ran.fetch_add(1); });
        }
    }
    EXPECT_TRUE(runMainUntil([&] { return ran.load() == 100; }, std::chrono::seconds(5)));
}

TEST(ThreadPool, RunsJobsOnSeveralThreads) {
    auto pool = ThreadPool::create(3);
    EXPECT_EQ(pool->threadCount(), 3u);
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i) {
        pool->post([&] {
            EXPECT_FALSE(isMainThread());
            ran.fetch_add(1);
        });
    }
    pool.reset(); // finishes the queue, then joins
    // No pumping is needed: the reset above has already waited for all 50 jobs.
    EXPECT_EQ(ran.load(), 50);
}

} // namespace
