#pragma once

#include "platform/async/CancellationToken.h"
#include "platform/async/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::async {

// Tasks waiting until something their owner tracks holds, without a thread blocked on it. wait(holds) completes at
// once when holds() answers true, else at the first notify() after which it does; the owner calls notify() after
// every change that may make a waiter's condition hold. holds() runs under the list's lock, so it may take the
// owner's lock; notify() is then called without holding that one. A waiter resumes on the executor it waited on;
// cancelling its token ends its wait with CancellationError. Waiters left when the list goes end with
// ContinuationAbandonedError. Thread-safe.
class WaitList {
public:
    WaitList() = default;
    WaitList(const WaitList &) = delete;
    WaitList &operator=(const WaitList &) = delete;
    ~WaitList();

    Task<void> wait(std::function<bool()> holds, CancellationToken token = CancellationToken::none());
    void notify();

    // Waiters not yet resumed.
    [[nodiscard]] std::size_t waiting() const;

    struct Entry;

private:
    void cancel(std::uint64_t id);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::uint64_t nextId_ = 1;
};

} // namespace platform::async
