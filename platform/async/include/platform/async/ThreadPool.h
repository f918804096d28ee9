#pragma once

#include "platform/async/Executor.h"

#include <cstddef>
#include <memory>

namespace platform::async {

// Background threads taking jobs from one queue. Jobs start in posting order but run concurrently.
// A job that throws is logged at error level on the default logger.
class ThreadPool final : public Executor {
public:
    // The process-wide pool: a thread for each processor the process may run on (its affinity, not the machine's
    // cores), at least two.
    [[nodiscard]] static ThreadPool &shared();
    // A private pool; destroying it finishes the queued jobs and joins its threads.
    [[nodiscard]] static std::shared_ptr<ThreadPool> create(std::size_t threads);
    ~ThreadPool() override;

    void post(Job job) override;
    [[nodiscard]] std::size_t threadCount() const noexcept;

    struct State;

private:
    explicit ThreadPool(std::size_t threads);
    std::shared_ptr<State> state_;
};

} // namespace platform::async
