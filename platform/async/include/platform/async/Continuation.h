#pragma once

#include "platform/async/ContinuationAbandonedError.h"
#include "platform/async/Executor.h"

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::async {

template <typename T> class Continuation;

namespace detail {

[[noreturn]] void continuationResumedTwice();
void reportAbandonedContinuation() noexcept;

template <typename T> struct ContinuationState {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    std::coroutine_handle<> handle;
    std::shared_ptr<Executor> executor;
    std::atomic<bool> resumed{false};
    std::variant<std::monostate, Value, std::exception_ptr> result;

    // Guards the start-up protocol: whether the start function is still running, and whether every
    // Continuation went away while it ran.
    std::mutex startMutex;
    bool starting = true;
    bool abandonedWhileStarting = false;
    // A resume on the awaiting thread while the start function runs there continues the awaiter when the start
    // function returns, with no job posted (only when that thread runs a job of an executor of ours).
    std::thread::id awaitingThread;
    bool resumedWhileStarting = false;

    // Claims the one resume; a second claim is a programming error.
    void claim() {
        if (resumed.exchange(true, std::memory_order_acq_rel)) {
            continuationResumedTwice();
        }
    }

    static void deliver(const std::shared_ptr<ContinuationState> &state) {
        if (state->awaitingThread == std::this_thread::get_id()) {
            std::lock_guard lock(state->startMutex);
            if (state->starting) {
                state->resumedWhileStarting = true;
                return;
            }
        }
        std::shared_ptr<Executor> executor = state->executor;
        executor->post([state] { state->handle.resume(); });
    }
};

// Shared by all copies of one Continuation; its end without a resume means nobody can resume any more.
template <typename T> struct ContinuationTicket {
    explicit ContinuationTicket(std::shared_ptr<ContinuationState<T>> s) : state(std::move(s)) {}
    ContinuationTicket(const ContinuationTicket &) = delete;
    ContinuationTicket &operator=(const ContinuationTicket &) = delete;
    ~ContinuationTicket() {
        if (state->resumed.load(std::memory_order_acquire)) {
            return;
        }
        {
            std::lock_guard lock(state->startMutex);
            if (state->starting) {
                state->abandonedWhileStarting = true;
                return;
            }
        }
        if (!state->resumed.exchange(true, std::memory_order_acq_rel)) {
            reportAbandonedContinuation();
            state->result.template emplace<2>(std::make_exception_ptr(ContinuationAbandonedError()));
            ContinuationState<T>::deliver(state);
        }
    }
    std::shared_ptr<ContinuationState<T>> state;
};

template <typename T, typename Start> class ContinuationAwaiter {
public:
    explicit ContinuationAwaiter(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> handle) {
        // Only locals after the start function runs: the awaiter lives in the frame, which another thread may
        // resume (and finish) as soon as a resume has been posted.
        auto state = std::make_shared<ContinuationState<T>>();
        state->handle = handle;
        Executor *current = currentExecutor();
        state->executor = (current != nullptr ? *current : currentExecutorOrPool()).shared_from_this();
        if (current != nullptr) {
            state->awaitingThread = std::this_thread::get_id();
        }
        state_ = state;
        Start start = std::move(start_);
        std::exception_ptr failure;
        try {
            start(Continuation<T>(std::make_shared<ContinuationTicket<T>>(state)));
        } catch (...) {
            failure = std::current_exception();
        }
        bool abandoned = false;
        bool resumedHere = false;
        {
            std::lock_guard lock(state->startMutex);
            state->starting = false;
            abandoned = state->abandonedWhileStarting;
            resumedHere = state->resumedWhileStarting;
        }
        if (resumedHere) {
            return false;
        }
        if ((failure || abandoned) && !state->resumed.exchange(true, std::memory_order_acq_rel)) {
            if (!failure) {
                reportAbandonedContinuation();
                failure = std::make_exception_ptr(ContinuationAbandonedError());
            }
            state->result.template emplace<2>(failure);
            ContinuationState<T>::deliver(state);
        }
        return true;
    }

    T await_resume() {
        auto state = std::move(state_);
        if (state->result.index() == 2) {
            std::rethrow_exception(std::get<2>(state->result));
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(std::get<1>(state->result));
        }
    }

private:
    Start start_;
    std::shared_ptr<ContinuationState<T>> state_;
};

} // namespace detail

// Bridges a callback API into `co_await`. Obtain one from withContinuation(); hand copies to callbacks.
// It must be resumed exactly once: a second resume (through any copy) stops the program as a programming
// error; dropping every copy without a resume resumes the awaiter with ContinuationAbandonedError.
// The awaiter continues as a posted job of the executor it was running on (the shared pool when it ran on a
// foreign thread), never inline on the resuming thread; a resume from within the start function itself, on the
// awaiting executor's thread, continues it there once the start function has returned, as if it never suspended.
template <typename T> class Continuation {
public:
    template <typename U = T>
    requires(!std::is_void_v<U>) void resume(U value) const {
        auto &state = ticket_->state;
        state->claim();
        state->result.template emplace<1>(std::move(value));
        detail::ContinuationState<T>::deliver(state);
    }

    template <typename U = T>
    requires std::is_void_v<U>
    void resume() const {
        auto &state = ticket_->state;
        state->claim();
        state->result.template emplace<1>();
        detail::ContinuationState<T>::deliver(state);
    }

    void resumeThrowing(std::exception_ptr error) const {
        auto &state = ticket_->state;
        state->claim();
        state->result.template emplace<2>(std::move(error));
        detail::ContinuationState<T>::deliver(state);
    }

    template <typename E>
    requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>) void resumeThrowing(E &&error) const {
        resumeThrowing(std::make_exception_ptr(std::forward<E>(error)));
    }

    // Whether some copy has resumed already.
    [[nodiscard]] bool isResumed() const noexcept { return ticket_->state->resumed.load(std::memory_order_acquire); }

private:
    template <typename, typename> friend class detail::ContinuationAwaiter;
    explicit Continuation(std::shared_ptr<detail::ContinuationTicket<T>> ticket) : ticket_(std::move(ticket)) {}

    std::shared_ptr<detail::ContinuationTicket<T>> ticket_;
};

// `co_await withContinuation<T>([](Continuation<T> c) { api.start(..., [c](...) { c.resume(...); }); })`
// The start function runs inside the suspension; an exception from it (before any resume) is rethrown to the
// awaiter.
template <typename T, typename Start>
requires std::invocable<Start &, Continuation<T>>
[[nodiscard]] auto withContinuation(Start start) {
    return detail::ContinuationAwaiter<T, Start>(std::move(start));
}

} // namespace platform::async
