#include "clientruntime/ReadCoordinator.h"

namespace clientruntime {

platform::async::Task<void> ReadCoordinator::acquire() {
    {
        std::lock_guard lock(lock_);
        if (!busy_) {
            busy_ = true;
            co_return;
        }
    }
    // Queued under the lock inside the suspension, so a release between the check and the queueing cannot be
    // missed: release() hands the turn straight to the first waiter, busy_ staying set.
    co_await platform::async::withContinuation<void>([this](platform::async::Continuation<void> turn) {
        std::unique_lock lock(lock_);
        if (!busy_) {
            busy_ = true;
            lock.unlock();
            turn.resume();
            return;
        }
        waiters_.push_back(std::move(turn));
    });
}

void ReadCoordinator::release() {
    std::unique_lock lock(lock_);
    if (waiters_.empty()) {
        busy_ = false;
        return;
    }
    platform::async::Continuation<void> next = std::move(waiters_.front());
    waiters_.pop_front();
    lock.unlock();
    next.resume();
}

} // namespace clientruntime
