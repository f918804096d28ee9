#pragma once

#include "runtimekit/PoolRelay.h"

#include <platform/async/Executor.h>
#include <platform/async/ThreadPool.h>

#include <atomic>
#include <coroutine>
#include <memory>

namespace runtimekit {

// The caller an awaiter suspends until C answers, continued exactly once: from C's answer on a loop's thread through
// the pool relay when it awaited on the shared pool (what a loop answers in one turn then wakes a pool thread once),
// else as a job of the executor it awaited on; on its own thread when C answered before it had suspended.
class AnsweredCaller {
public:
    // Before the work goes to C: the caller and the executor it awaited on.
    void suspending(std::coroutine_handle<> caller) {
        caller_ = caller;
        platform::async::Executor *current = platform::async::currentExecutor();
        platform::async::Executor &target = current != nullptr ? *current : platform::async::currentExecutorOrPool();
        if (&target != &platform::async::ThreadPool::shared()) {
            executor_ = target.shared_from_this();
        }
    }
    // Once the work is with C: whether the caller stays suspended. C's answer may then continue it, and end the
    // awaiter, at once.
    [[nodiscard]] bool suspended() {
        return phase_.exchange(Phase::suspended, std::memory_order_acq_rel) != Phase::answered;
    }
    // Whether C has answered already.
    [[nodiscard]] bool answered() const { return phase_.load(std::memory_order_acquire) == Phase::answered; }
    // C's answer, once what the caller reads is set: continues the caller unless it has not suspended yet. Inside a
    // stream's callback (a StreamCallbackScope) a caller of the shared pool waits for the end of the loop's turn.
    void answer() {
        std::coroutine_handle<> caller = caller_;
        std::shared_ptr<platform::async::Executor> executor = std::move(executor_);
        if (phase_.exchange(Phase::answered, std::memory_order_acq_rel) == Phase::starting) {
            return;
        }
        if (executor) {
            executor->post([caller] { caller.resume(); });
            return;
        }
        continueOnSharedPool(caller);
    }

private:
    enum class Phase { starting, suspended, answered };

    std::coroutine_handle<> caller_;
    // Null for the shared pool, whose callers go through the relay.
    std::shared_ptr<platform::async::Executor> executor_;
    std::atomic<Phase> phase_{Phase::starting};
};

} // namespace runtimekit
