/*
 * Checks the helpers that bring work to the main thread, and the pump that runs it. On the main
 * thread both helpers run the callable inline. From another thread, one posts and returns while
 * the other blocks until the callable has run and passes its exception back. A blocked worker
 * depends on the main thread pumping, so those tests call runMainUntil before they join.
 */
#include "platform/async/MainThread.h"
#include "platform/async/SyncWait.h"
#include "platform/core/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace platform::async;
using namespace std::chrono_literals;
using platform::core::isMainThread;

TEST(ExecuteOnMainThread, RunsAtOnceOnTheMainThreadAndNestsInline) {
    std::vector<int> steps;
    executeOnMainThread([&] {
        steps.push_back(1);
        // Were this nested call posted instead of run inline, 2 would not land between 1 and 3.
        executeOnMainThread([&] { steps.push_back(2); });
        steps.push_back(3);
    });
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
}

TEST(ExecuteOnMainThread, PostsFromAnotherThreadAndRunsLaterInPostingOrder) {
    std::vector<int> order;
    bool ranBeforeReturn = false;
    std::thread([&] {
        for (int i = 0; i < 50; ++i) {
            executeOnMainThread([&order, i] {
                EXPECT_TRUE(isMainThread());
                order.push_back(i);
            });
        }
        // The main thread is blocked in join(), so nothing can have run yet.
        ranBeforeReturn = !order.empty();
    }).join();
    EXPECT_FALSE(ranBeforeReturn);
    ASSERT_TRUE(runMainUntil([&] { return order.size() == 50; }, 5s));
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(order[i], i);
    }
}

TEST(ExecuteOnMainThreadSync, HasRunWhenItReturnsOnAnotherThread) {
    std::atomic<bool> returned{false};
    bool ranOnMain = false;
    bool ranBeforeReturn = false;
    std::thread worker([&] {
        executeOnMainThreadSync([&] { ranOnMain = isMainThread(); });
        // Copied straight after the call returns, so it stays false if the call came back before
        // the main thread ran the job.
        ranBeforeReturn = ranOnMain;
        returned = true;
    });
    // Pump first, join second: joining here at once would deadlock, with the worker waiting for a
    // job that only this thread can run.
    ASSERT_TRUE(runMainUntil([&] { return returned.load(); }, 5s));
    worker.join();
    EXPECT_TRUE(ranBeforeReturn);
}

TEST(ExecuteOnMainThreadSync, RethrowsInTheCallerAndRunsAtOnceOnMain) {
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            executeOnMainThreadSync([] { throw std::runtime_error("on main"); });
        } catch (const std::runtime_error &) {
            // Caught inside the thread function, because an exception leaving a std::thread's
            // function terminates the process.
            caught = true;
        }
    });
    ASSERT_TRUE(runMainUntil([&] { return caught.load(); }, 5s));
    worker.join();

    bool ran = false;
    executeOnMainThreadSync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(RunMainUntil, GivesUpAtTheDeadlineAndRefusesOtherThreads) {
    auto started = std::chrono::steady_clock::now();
    // The condition can never hold, so only the deadline ends this wait; the next check makes sure
    // it did not end early.
    EXPECT_FALSE(runMainUntil([] { return false; }, 30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
    bool threw = false;
    std::thread([&] {
        try {
            // The condition is already true, so the logic_error must come from calling on the
            // wrong thread, not from waiting.
            runMainUntil([] { return true; });
        } catch (const std::logic_error &) {
            threw = true;
        }
    }).join();
    EXPECT_TRUE(threw);
}

} // namespace
