/*
 * Tracks, per thread, which executor is running the current code; ExecutorScope sets the pointer,
 * and lookups without one fall back to the main executor on the main thread.
 */
#include "platform/async/Executor.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/ThreadIdentity.h"

namespace platform::async {
namespace {

thread_local Executor *t_current = nullptr;

} // namespace

Executor *currentExecutor() noexcept {
    if (t_current != nullptr) {
        return t_current;
    }
    if (core::isMainThread()) {
        return &MainExecutor::shared();
    }
    return nullptr;
}

Executor &currentExecutorOrPool() noexcept {
    Executor *current = currentExecutor();
    return current != nullptr ? *current : ThreadPool::shared();
}

// Keeping the previous value lets scopes nest; they must end in reverse order, on the thread that
// opened them.
ExecutorScope::ExecutorScope(Executor *executor) noexcept : previous_(t_current) {
    t_current = executor;
}

ExecutorScope::~ExecutorScope() {
    t_current = previous_;
}

} // namespace platform::async
