#pragma once

#include "platform/async/CancellationToken.h"
#include "platform/async/Clock.h"
#include "platform/async/Continuation.h"
#include "platform/async/Executor.h"
#include "platform/async/Spawn.h"
#include "platform/async/Task.h"
#include "platform/async/TimeoutError.h"

#include <atomic>
#include <concepts>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform::async {

namespace detail {

template <typename T> struct TimeoutRace {
    explicit TimeoutRace(Continuation<T> c) : continuation(std::move(c)) {}
    // The first of the task's end and the timer wins; the loser does nothing.
    bool settle() noexcept { return !settled.exchange(true, std::memory_order_acq_rel); }

    Continuation<T> continuation;
    std::atomic<bool> settled{false};
    Clock *clock = nullptr;
    std::atomic<Clock::TimerId> timer{0};
};

template <typename T> Task<void> runRacing(Task<T> task, std::shared_ptr<TimeoutRace<T>> race) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (race->settle()) {
                race->clock->cancel(race->timer.load());
                race->continuation.resume();
            }
        } else {
            T value = co_await std::move(task);
            if (race->settle()) {
                race->clock->cancel(race->timer.load());
                race->continuation.resume(std::move(value));
            }
        }
    } catch (...) {
        if (race->settle()) {
            race->clock->cancel(race->timer.load());
            race->continuation.resumeThrowing(std::current_exception());
        }
    }
}

template <typename T>
Task<T> raceTimeout(Task<T> task, Clock::Duration timeout, Clock &clock, CancellationToken cancelOnTimeout) {
    auto startRace = [&](Continuation<T> continuation) {
        auto race = std::make_shared<TimeoutRace<T>>(std::move(continuation));
        race->clock = &clock;
        // Taken out of this frame before the timer is armed: once it fires this frame may resume and end on
        // another thread.
        Task<void> racing = runRacing(std::move(task), race);
        // The timer is armed before the task starts, so that a task ending at once can cancel it.
        race->timer.store(race->clock->scheduleAfter(timeout, [race, cancelOnTimeout] {
            if (race->settle()) {
                race->continuation.resumeThrowing(TimeoutError());
                cancelOnTimeout.cancel();
            }
        }));
        // The task runs on as a detached job when the time runs out; it keeps the race (and the clock
        // pointer) until it ends, and its late result is dropped.
        spawn(currentExecutorOrPool(), std::move(racing));
    };
    co_return co_await withContinuation<T>(startRace);
}

template <typename F>
auto ownFactory(F factory, CancellationToken token) -> std::invoke_result_t<F &, CancellationToken> {
    co_return co_await factory(token);
}

} // namespace detail

// Runs `task` and returns its result, or throws TimeoutError once `timeout` of `clock` has passed first.
// After a time-out the task is not destroyed (something may still resume it): it goes on detached and its
// result is dropped; to make it end, use the form below that hands the task a token.
template <typename T> Task<T> withTimeout(Task<T> task, Clock::Duration timeout, Clock &clock = Clock::system()) {
    return detail::raceTimeout(std::move(task), timeout, clock, CancellationToken::none());
}

// As above for a task made by `makeTask(token)`: on time-out the token is cancelled, so a task that honours it
// (sleepFor, cancellable calls) ends instead of running on.
template <typename F>
requires std::invocable<F &, CancellationToken>
auto withTimeout(Clock::Duration timeout, F makeTask, Clock &clock = Clock::system())
    -> std::invoke_result_t<F &, CancellationToken> {
    CancellationToken token;
    auto task = detail::ownFactory(std::move(makeTask), token);
    return detail::raceTimeout(std::move(task), timeout, clock, token);
}

} // namespace platform::async
