#pragma once

#include "platform/async/Job.h"

#include <memory>

namespace platform::async {

// Runs posted jobs, each exactly once, never inline inside post(). Executors are owned by shared pointers
// (the process-wide ones live for the whole process) so that work in flight can keep them alive.
class Executor : public std::enable_shared_from_this<Executor> {
public:
    virtual ~Executor() = default;
    virtual void post(Job job) = 0;
};

// The executor whose job is running on this thread; on the main thread outside any job, the main executor;
// otherwise null (a thread of someone else's, such as a library callback thread).
[[nodiscard]] Executor *currentExecutor() noexcept;
// currentExecutor(), or the shared thread pool where there is none.
[[nodiscard]] Executor &currentExecutorOrPool() noexcept;

// Marks the calling thread as running jobs of `executor` for its lifetime (executors use it around each job).
class ExecutorScope {
public:
    explicit ExecutorScope(Executor *executor) noexcept;
    ~ExecutorScope();
    ExecutorScope(const ExecutorScope &) = delete;
    ExecutorScope &operator=(const ExecutorScope &) = delete;

private:
    Executor *previous_;
};

} // namespace platform::async
