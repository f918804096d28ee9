#pragma once

#include "platform/async/Executor.h"
#include "platform/async/Task.h"
#include "platform/logging/Logger.h"

#include <concepts>
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace platform::async {

namespace detail {

// A fire-and-forget coroutine frame that frees itself at its end.
struct DetachedTask {
    struct promise_type {
        DetachedTask get_return_object() noexcept {
            return DetachedTask{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

void logSpawnFailure(const std::optional<logging::Logger> &logger, std::exception_ptr failure) noexcept;

template <typename Factory> DetachedTask runDetached(Factory factory, std::optional<logging::Logger> logger) {
    try {
        co_await factory();
    } catch (...) {
        logSpawnFailure(logger, std::current_exception());
    }
}

void postDetached(Executor &executor, DetachedTask detached);

} // namespace detail

// Starts `task` as an unstructured, detached job of `executor` and returns at once. A failure (an exception
// leaving the task) is logged at error level on `logger`, or on the default logger; it is never lost.
inline void spawn(Executor &executor, Task<void> task, std::optional<logging::Logger> logger = std::nullopt) {
    detail::postDetached(
        executor, detail::runDetached([t = std::move(task)]() mutable { return std::move(t); }, std::move(logger)));
}

// As above for a callable that makes the task: the callable (a coroutine lambda with its captures) is kept
// alive until the task has ended, which a lambda that is called in place is not.
template <typename F>
requires std::invocable<F &> && std::same_as<std::invoke_result_t<F &>, Task<void>>
void spawn(Executor &executor, F makeTask, std::optional<logging::Logger> logger = std::nullopt) {
    detail::postDetached(executor, detail::runDetached(std::move(makeTask), std::move(logger)));
}

} // namespace platform::async
