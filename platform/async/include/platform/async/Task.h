#pragma once

#include <atomic>
#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform::async {

template <typename T = void> class Task;

namespace detail {

struct TaskPromiseBase {
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> finished) const noexcept {
            // Whoever flips the flag second continues the awaiter: here when the awaiter has already
            // suspended (the task finished later, elsewhere), else the awaiter's await_suspend.
            TaskPromiseBase &promise = finished.promise();
            if (promise.awaiterSuspended.exchange(true, std::memory_order_acq_rel)) {
                return promise.continuation;
            }
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    std::coroutine_handle<> continuation = std::noop_coroutine();
    std::exception_ptr exception;
    std::atomic<bool> awaiterSuspended{false};
};

template <typename T> struct TaskPromise final : TaskPromiseBase {
    Task<T> get_return_object() noexcept;

    template <typename U>
    requires std::convertible_to<U &&, T>
    void return_value(U &&value) noexcept(std::is_nothrow_constructible_v<T, U &&>) {
        value_.emplace(std::forward<U>(value));
    }

    T result() {
        if (exception) {
            std::rethrow_exception(exception);
        }
        return std::move(*value_);
    }

    std::optional<T> value_;
};

template <> struct TaskPromise<void> final : TaskPromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void result() const {
        if (exception) {
            std::rethrow_exception(exception);
        }
    }
};

} // namespace detail

// A lazy coroutine that owns its frame. Nothing runs until it is awaited; `co_await` runs it on the awaiting
// thread up to its first suspension and resumes the awaiter with its value, or rethrows its exception: at once
// when it finished without suspending, else by symmetric transfer from the thread that finished it. A task is awaited
// at most once.
template <typename T> class [[nodiscard]] Task {
    static_assert(!std::is_reference_v<T>, "Task<T&> is not supported; return a pointer or a value");

public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() noexcept = default;
    explicit Task(Handle handle) noexcept : handle_(handle) {}
    Task(Task &&other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task &operator=(Task &&other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;
    ~Task() { reset(); }

    [[nodiscard]] bool valid() const noexcept { return static_cast<bool>(handle_); }

    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept { return !handle || handle.done(); }
        // Starts the task inline. When it completes before suspending, the awaiter goes on without a resume
        // (false); so a loop of synchronous completions never nests frames, whether or not the compiler
        // turns the final transfer into a tail call (g++ does not without optimisation).
        bool await_suspend(std::coroutine_handle<> awaiting) noexcept {
            handle.promise().continuation = awaiting;
            handle.resume();
            return !handle.promise().awaiterSuspended.exchange(true, std::memory_order_acq_rel);
        }
        T await_resume() {
            if (!handle) {
                throw std::logic_error("awaiting an empty Task");
            }
            return handle.promise().result();
        }
    };

    Awaiter operator co_await() &&noexcept { return Awaiter{handle_}; }
    Awaiter operator co_await() &noexcept { return Awaiter{handle_}; }

private:
    void reset() noexcept {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }

    Handle handle_;
};

namespace detail {

template <typename T> Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

} // namespace detail

} // namespace platform::async
