/*
 * Checks that spawn starts a coroutine lambda on a given executor without waiting for it, and that
 * its failure ends up in a logger. Nobody awaits a spawned task, so the tests pump the main thread
 * until a side effect shows: a counter reaching its final value, or a recorded log line.
 */
#include "platform/async/Spawn.h"
#include "platform/async/MainExecutor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/ThreadIdentity.h"
#include "platform/logging/Logger.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace {

using namespace platform::async;
using namespace std::chrono_literals;
namespace logging = platform::logging;

TEST(Spawn, RunsDetachedOnTheGivenExecutorAndKeepsTheLambdaAlive) {
    std::atomic<int> steps{0};
    bool startedOnMain = false;
    int captured = 5;
    // A coroutine lambda reads its captures through the closure object, not its frame, so spawn
    // has to keep the closure until the task ends. The total of 6 is 5 from the capture plus 1
    // after the hop back.
    spawn(MainExecutor::shared(), [&, captured]() -> Task<void> {
        startedOnMain = platform::core::isMainThread();
        co_await resumeOn(ThreadPool::shared());
        steps += captured; // the capture is still alive after a hop
        co_await resumeOn(MainExecutor::shared());
        steps += 1;
    });
    EXPECT_EQ(steps.load(), 0) << "spawn returns before the task runs";
    ASSERT_TRUE(runMainUntil([&] { return steps.load() == 6; }, 5s));
    EXPECT_TRUE(startedOnMain);
}

TEST(Spawn, LogsAFailureInsteadOfLosingIt) {
    auto handler = std::make_shared<testsupport::RecordingHandler>();
    logging::Logger logger("spawn-test", handler);
    std::atomic<bool> thrown{false};
    spawn(
        ThreadPool::shared(),
        [&]() -> Task<void> {
            thrown = true;
            throw std::runtime_error("portal unreachable");
            // Unreachable, but it makes the lambda a coroutine, so the throw happens inside the
            // task and not in the call that creates it.
            co_return;
        },
        logger);
    // Waits for the log line, not for thrown, which is set before the exception has even left the
    // task.
    ASSERT_TRUE(runMainUntil([&] { return !handler->lines().empty(); }, 5s));
    EXPECT_EQ(handler->lines(), (std::vector<std::string>{"error A spawned task failed: portal unreachable"}));
}

} // namespace
