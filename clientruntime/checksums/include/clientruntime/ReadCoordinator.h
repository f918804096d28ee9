#pragma once

#include "platform/async/Continuation.h"
#include "platform/async/Task.h"

#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace clientruntime {

// Runs asynchronous operations one at a time, in the order they were started: a first-in-first-out asynchronous
// lock. A waiting operation holds no thread; it resumes (on its own executor) when the one before it has ended,
// whether that succeeded or failed. Any thread.
class ReadCoordinator {
public:
    ReadCoordinator() = default;
    ReadCoordinator(const ReadCoordinator &) = delete;
    ReadCoordinator &operator=(const ReadCoordinator &) = delete;

    // The result of |operation| (a task not started yet), run after all earlier ones; its failure passes on.
    template <typename T> platform::async::Task<T> coordinate(platform::async::Task<T> operation) {
        co_await acquire();
        Release release(this);
        T result = co_await std::move(operation);
        co_return result;
    }

private:
    // Hands the turn on when the operation has ended, however it ended.
    struct Release {
        explicit Release(ReadCoordinator *owner) : owner(owner) {}
        ReadCoordinator *owner;
        Release(const Release &) = delete;
        Release &operator=(const Release &) = delete;
        ~Release() { owner->release(); }
    };

    platform::async::Task<void> acquire();
    void release();

    std::mutex lock_;
    bool busy_ = false;
    std::deque<platform::async::Continuation<void>> waiters_;
};

} // namespace clientruntime
