/*
 * Runs asynchronous steps one at a time, in the order their calls reach the exchange of task_.
 * Each call puts its own Completion there and waits for the one it replaced, which forms a chain.
 */
#include "clientruntime/WriteCoordinator.h"

#include "platform/async/Continuation.h"

#include <exception>
#include <vector>

namespace clientruntime {

// The end of one step, which the step asked for after it waits for.
struct WriteCoordinator::Completion {
    std::mutex mutex;
    bool ended = false;
    std::vector<platform::async::Continuation<void>> waiting;

    void end() {
        std::vector<platform::async::Continuation<void>> resumed;
        {
            std::lock_guard lock(mutex);
            ended = true;
            resumed.swap(waiting);
        }
        // Resumed with the mutex released, so code that runs on resume never finds it held.
        for (const auto &continuation : resumed) {
            continuation.resume();
        }
    }
    platform::async::Task<void> wait() {
        co_await platform::async::withContinuation<void>([this](platform::async::Continuation<void> continuation) {
            std::unique_lock lock(mutex);
            // Checked under the same lock that end() takes, so an end between check and push
            // cannot be missed.
            if (!ended) {
                waiting.push_back(std::move(continuation));
                return;
            }
            lock.unlock();
            continuation.resume();
        });
    }
};

platform::async::Task<void> WriteCoordinator::perform(Step step) {
    auto own = std::make_shared<Completion>();
    std::shared_ptr<Completion> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(task_, own);
    }
    if (previous) {
        co_await previous->wait();
    }
    std::exception_ptr failure;
    try {
        co_await step();
    } catch (...) {
        // Kept until own has ended; leaving here would strand the next step.
        failure = std::current_exception();
    }
    own->end();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace clientruntime
