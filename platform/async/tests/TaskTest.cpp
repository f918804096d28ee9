#include "platform/async/Task.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace platform::async;

Task<int> answer(int *started) {
    ++*started;
    co_return 42;
}

Task<int> fails() {
    throw std::runtime_error("boom");
    co_return 0;
}

Task<int> countDown(int n) {
    if (n == 0) {
        co_return 0;
    }
    co_return 1 + co_await countDown(n - 1);
}

Task<void> loopOfSynchronousAwaits(int n, long *total) {
    for (int i = 0; i < n; ++i) {
        *total += co_await []() -> Task<int> { co_return 1; }();
    }
}

TEST(Task, IsLazyAndYieldsItsValueWhenAwaited) {
    int started = 0;
    Task<int> task = answer(&started);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(syncWait(std::move(task)), 42);
    EXPECT_EQ(started, 1);
}

TEST(Task, RethrowsItsExceptionInTheAwaiter) {
    auto outer = []() -> Task<std::string> {
        try {
            co_await fails();
        } catch (const std::runtime_error &e) {
            co_return std::string("caught ") + e.what();
        }
        co_return "not thrown";
    };
    EXPECT_EQ(syncWait(outer()), "caught boom");
    EXPECT_THROW(syncWait(fails()), std::runtime_error);
}

TEST(Task, DestroyingAnUnstartedTaskRunsNothingAndFreesItsFrame) {
    auto flag = std::make_shared<int>(0);
    std::weak_ptr<int> watch = flag;
    {
        auto task = [](std::shared_ptr<int> f) -> Task<void> {
            *f = 1;
            co_return;
        }(std::move(flag));
    }
    EXPECT_TRUE(watch.expired());
}

TEST(Task, DeepChainsOfAwaitsDoNotGrowTheStack) {
    // A million synchronous completions in a loop: without symmetric transfer each would nest a resume.
    long total = 0;
    syncWait(loopOfSynchronousAwaits(1'000'000, &total));
    EXPECT_EQ(total, 1'000'000);
    EXPECT_EQ(syncWait(countDown(2000)), 2000);
}

TEST(Task, SurvivesFinishingOnAnotherThreadWhileItsAwaiterIsSuspending) {
    // The child hops to the pool and ends at once, racing the awaiter's suspension on this thread; whichever
    // side comes second continues the awaiter. Run under the sanitizers, this shows no frame is touched late.
    auto child = [](int i) -> Task<int> {
        co_await resumeOn(ThreadPool::shared());
        co_return i;
    };
    auto parent = [&]() -> Task<long> {
        long sum = 0;
        for (int i = 0; i < 5000; ++i) {
            sum += co_await child(i);
        }
        co_return sum;
    };
    EXPECT_EQ(syncWait(parent()), 5000L * 4999 / 2);
}

TEST(Task, AwaitingAnEmptyTaskIsAnError) {
    auto outer = []() -> Task<int> {
        Task<int> empty;
        co_return co_await std::move(empty);
    };
    EXPECT_THROW(syncWait(outer()), std::logic_error);
}

} // namespace
