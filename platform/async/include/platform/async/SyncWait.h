#pragma once

#include "platform/async/Executor.h"
#include "platform/async/Spawn.h"
#include "platform/async/Task.h"

#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

// For tests and main() only: everything else awaits.
namespace platform::async {

// Iterates the GLib default main context on the main thread until `predicate` holds (true) or `timeout` has
// passed (false). The predicate is checked at least every few milliseconds, so conditions set by other threads
// are seen too. Throws std::logic_error off the main thread.
bool runMainUntil(
    const std::function<bool()> &predicate, std::chrono::steady_clock::duration timeout = std::chrono::seconds(10));

namespace detail {

// Starts `start` and then runs jobs until `done` holds: on the main thread by pumping the main context,
// elsewhere on a loop of the calling thread's own (which is the current executor meanwhile). Before starting it sets
// `wake` to what wakes that loop, so that a task finishing on another thread is seen at once rather than at the
// loop's next poll.
void runUntilDone(std::coroutine_handle<> start, const std::function<bool()> &done, std::function<void()> &wake);

template <typename T> struct SyncResult {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    std::atomic<bool> done{false};
    std::function<void()> wake;
};

template <typename T> DetachedTask driveSync(Task<T> task, std::shared_ptr<SyncResult<T>> result) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result->value.emplace();
        } else {
            result->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        result->error = std::current_exception();
    }
    result->done.store(true, std::memory_order_release);
    if (result->wake) {
        result->wake();
    }
}

} // namespace detail

// Runs `task` to its end on the calling thread and returns its result (or rethrows). On the main thread it
// pumps the main context meanwhile; elsewhere it runs the jobs posted to the calling thread's own loop.
template <typename T> T syncWait(Task<T> task) {
    auto result = std::make_shared<detail::SyncResult<T>>();
    auto driver = detail::driveSync(std::move(task), result);
    detail::runUntilDone(
        driver.handle, [&] { return result->done.load(std::memory_order_acquire); }, result->wake);
    if (result->error) {
        std::rethrow_exception(result->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result->value);
    }
}

} // namespace platform::async
