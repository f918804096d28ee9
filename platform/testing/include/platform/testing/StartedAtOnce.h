#pragma once

#include <coroutine>
#include <exception>

namespace testsupport {

// The return type of a test's coroutine that starts at once and runs on the calling thread until its first
// suspension, then goes on wherever it is resumed: several started one after the other begin in that order, as
// concurrent callers of an asynchronous operation would. Its frame frees itself at its end; an exception stops the
// program.
struct StartedAtOnce {
    struct promise_type {
        StartedAtOnce get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
    };
};

} // namespace testsupport
