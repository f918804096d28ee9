#pragma once

#include "platform/async/Executor.h"

#include <coroutine>

namespace platform::async {

// `co_await resumeOn(executor)` suspends and continues as a job of `executor` (always a hop, even when
// already there). The executor must outlive the hop.
class ResumeOn {
public:
    explicit ResumeOn(Executor &executor) noexcept : executor_(&executor) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        executor_->post([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}

private:
    Executor *executor_;
};

[[nodiscard]] inline ResumeOn resumeOn(Executor &executor) noexcept {
    return ResumeOn(executor);
}

} // namespace platform::async
