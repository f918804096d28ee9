/*
 * Checks where an awaiter of withContinuation continues, and what it receives when the
 * continuation is resumed, failed, dropped or resumed twice. Most tests complete the continuation
 * from a thread of their own and drive the coroutine with syncWait; the others spawn it on a small
 * executor defined here, which gives control over the thread and the moment each job runs.
 */
#include "platform/async/Continuation.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/SerialQueue.h"
#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace platform::async;
using platform::core::isMainThread;

// A callback API of someone else's: it completes on a thread of its own.
void libraryCallOnForeignThread(int input, std::function<void(int)> completion, std::thread::id *callbackThread) {
    // Captures by value because the caller returns at once; callbackThread is copied as a pointer,
    // so its target must outlive the call. The id is stored before the completion runs, so the
    // awaiter finds it set when it continues.
    std::thread([=] {
        *callbackThread = std::this_thread::get_id();
        completion(input * 2);
    }).detach();
}

TEST(Continuation, ResumedFromAForeignThreadContinuesOnTheAwaitersMainThread) {
    std::thread::id callbackThread;
    auto flow = [&]() -> Task<std::pair<int, bool>> {
        int value = co_await withContinuation<int>([&](Continuation<int> c) {
            libraryCallOnForeignThread(
                21, [c](int result) { c.resume(result); }, &callbackThread);
        });
        co_return std::make_pair(value, isMainThread());
    };
    auto [value, onMain] = syncWait(flow());
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(onMain);
    // Shows that the resume did come from another thread; without it, onMain would prove nothing.
    EXPECT_NE(callbackThread, std::this_thread::get_id());
}

// The flow moves to the queue before it awaits, which makes the queue the executor it has to come
// back to.
TEST(Continuation, ResumedFromAForeignThreadContinuesOnTheAwaitersSerialQueue) {
    auto queue = SerialQueue::create("test.awaiter");
    std::thread::id callbackThread;
    auto flow = [&]() -> Task<std::string> {
        co_await resumeOn(*queue);
        co_await withContinuation<int>([&](Continuation<int> c) {
            libraryCallOnForeignThread(
                1, [c](int result) { c.resume(result); }, &callbackThread);
        });
        // Inside a job of the queue again, not on the library's thread.
        EXPECT_NE(std::this_thread::get_id(), callbackThread);
        // SerialQueue sets this label while it drains, so reading it after the await tells whether
        // the rest of the flow runs inside a drain.
        co_return platform::core::currentQueueLabel();
    };
    EXPECT_EQ(syncWait(flow()), "test.awaiter");
}

// Runs a job inside post(), without marking the thread as its own: test-only, to start a coroutine on a bare
// thread that runs no executor.
class RunInPlace final : public Executor {
public:
    void post(Job job) override { job(); }
};

// The bare thread is neither the main thread nor inside an ExecutorScope, so currentExecutor() is
// null there and the shared pool is the expected fallback.
TEST(Continuation, AwaitedOnAThreadWithoutExecutorContinuesOnThePoolNotTheResumingThread) {
    auto inPlace = std::make_shared<RunInPlace>();
    std::thread::id callbackThread;
    std::thread::id foreignThread;
    std::thread::id resumedOn;
    Executor *resumedUnder = nullptr;
    std::atomic<bool> done{false};
    std::thread foreign([&] {
        foreignThread = std::this_thread::get_id();
        spawn(*inPlace, [&]() -> Task<void> {
            co_await withContinuation<int>([&](Continuation<int> c) {
                libraryCallOnForeignThread(
                    1, [c](int result) { c.resume(result); }, &callbackThread);
            });
            resumedOn = std::this_thread::get_id();
            resumedUnder = currentExecutor();
            done = true;
        });
    });
    foreign.join();
    // The flag is atomic and stored last, so once it reads true the plain variables written before
    // it can be read. On a timeout the assertion leaves the test before they are looked at.
    ASSERT_TRUE(runMainUntil([&] { return done.load(); }, std::chrono::seconds(5)));
    EXPECT_NE(resumedOn, callbackThread);
    EXPECT_NE(resumedOn, foreignThread);
    EXPECT_EQ(resumedUnder, &ThreadPool::shared());
}

// The flag insideStart is true only while the start function is on the stack. If c.resume() ran
// the coroutine inline, the line after the await would copy true into resumedInline, which also
// starts as true so that a flow that never gets there fails.
TEST(Continuation, NeverResumesInlineEvenWhenResumedInsideTheStartFunction) {
    bool resumedInline = true;
    auto flow = [&]() -> Task<void> {
        bool insideStart = false;
        co_await withContinuation<void>([&](Continuation<void> c) {
            insideStart = true;
            c.resume();
            insideStart = false;
        });
        resumedInline = insideStart;
    };
    syncWait(flow());
    EXPECT_FALSE(resumedInline);
}

// Queues its jobs until the test runs them, each inside the executor's scope, and counts them.
class DrainedByTheTest final : public Executor {
public:
    void post(Job job) override { jobs_.push_back(std::move(job)); }
    int drain() {
        int ran = 0;
        // Checks the queue again after each job, so jobs posted by a running job are run and
        // counted in the same drain.
        while (!jobs_.empty()) {
            Job job = std::move(jobs_.front());
            jobs_.erase(jobs_.begin());
            // Makes currentExecutor() return this object during the job, which is how an await in
            // it can tell that it is on its own executor.
            ExecutorScope scope(this);
            job();
            ++ran;
        }
        return ran;
    }

private:
    // Needs no lock here: the only thread that posts from outside is joined before the drain goes
    // on.
    std::vector<Job> jobs_;
};

// The first await is resumed with 7 inside its start function and adds no job; the second is
// resumed with 1 from another thread and comes back as a posted job. So the drain runs 2 jobs and
// the value ends as 7 + 1 = 8.
TEST(Continuation, ResumedInsideTheStartFunctionOnTheAwaitersExecutorContinuesWithoutAPostedJob) {
    auto executor = std::make_shared<DrainedByTheTest>();
    std::optional<int> value;
    bool insideStartWhenContinued = true;
    spawn(*executor, [&]() -> Task<void> {
        bool insideStart = false;
        value = co_await withContinuation<int>([&](Continuation<int> c) {
            insideStart = true;
            c.resume(7);
            insideStart = false;
        });
        insideStartWhenContinued = insideStart;
        // A second await that completes later still goes through the executor.
        value = *value +
                co_await withContinuation<int>([&](Continuation<int> c) { std::thread([c] { c.resume(1); }).join(); });
    });
    EXPECT_EQ(executor->drain(), 2) << "the spawned task, then the foreign thread's resume";
    EXPECT_EQ(value, 8);
    EXPECT_FALSE(insideStartWhenContinued);
}

TEST(Continuation, CarriesAnErrorToTheAwaiter) {
    auto flow = []() -> Task<int> {
        co_return co_await withContinuation<int>([](Continuation<int> c) {
            std::thread([c] { c.resumeThrowing(std::runtime_error("library failed")); }).detach();
        });
    };
    EXPECT_THROW(syncWait(flow()), std::runtime_error);
}

// Checking the exact type matters: the continuation is also dropped unresumed here, and the start
// function's own exception must win over ContinuationAbandonedError.
TEST(Continuation, RethrowsWhatTheStartFunctionThrows) {
    auto flow = []() -> Task<int> {
        co_return co_await withContinuation<int>([](Continuation<int>) { throw std::invalid_argument("bad call"); });
    };
    EXPECT_THROW(syncWait(flow()), std::invalid_argument);
}

TEST(Continuation, DroppedWithoutResumeEndsTheAwaiterInsteadOfHanging) {
    struct Case {
        const char *name;
        bool dropOnAnotherThread;
    };
    const Case kCases[] = {{"dropped inside start", false}, {"dropped later elsewhere", true}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        auto flow = [&]() -> Task<int> {
            co_return co_await withContinuation<int>([&](Continuation<int> continuation) {
                if (c.dropOnAnotherThread) {
                    // The closure takes over the continuation and drops it when the thread ends;
                    // in the other case the parameter simply goes away with the start function.
                    std::thread([kept = std::move(continuation)] {}).detach();
                }
            });
        };
        EXPECT_THROW(syncWait(flow()), ContinuationAbandonedError);
    }
}

TEST(ContinuationDeathTest, SecondResumeIsAProgrammingError) {
    // This style runs the test binary anew for the death test instead of only forking, which
    // matters when threads such as the pool's already exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto resumeTwice = [] {
        std::optional<Continuation<int>> kept;
        auto flow = [&]() -> Task<int> {
            co_return co_await withContinuation<int>([&](Continuation<int> c) { kept = c; });
        };
        // syncWait blocks its caller, so it gets a thread of its own and this one is left to
        // resume.
        auto waiter = std::thread([&] { (void)syncWait(flow()); });
        while (!kept) {
            std::this_thread::yield();
        }
        kept->resume(1);
        kept->resume(2);
        waiter.join();
    };
    // The text has to match the message in continuationResumedTwice().
    EXPECT_DEATH(resumeTwice(), "Continuation resumed more than once");
}

} // namespace
