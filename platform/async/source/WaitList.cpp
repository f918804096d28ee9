#include "platform/async/WaitList.h"

#include "platform/async/CancellationError.h"
#include "platform/async/Continuation.h"

#include <algorithm>
#include <optional>

namespace platform::async {

struct WaitList::Entry {
    std::uint64_t id = 0;
    std::function<bool()> holds;
    std::optional<Continuation<void>> continuation;
    CancellationRegistration registration;
};

WaitList::~WaitList() {
    std::vector<std::shared_ptr<Entry>> left;
    {
        std::lock_guard lock(mutex_);
        left = std::move(entries_);
    }
    // Dropped unresumed, outside the lock (a registration's end may wait for its callback): each waiter gets
    // ContinuationAbandonedError.
}

Task<void> WaitList::wait(std::function<bool()> holds, CancellationToken token) {
    token.throwIfCancelled();
    auto start = [this, &holds, &token](Continuation<void> continuation) {
        // Only locals once the entry is listed: a notify() on another thread may resume the waiter, whose frame
        // then ends.
        const CancellationToken cancellation = token;
        auto entry = std::make_shared<Entry>();
        bool now = false;
        {
            std::lock_guard lock(mutex_);
            now = holds();
            if (!now) {
                entry->id = nextId_++;
                entry->holds = std::move(holds);
                entry->continuation.emplace(continuation);
                entries_.push_back(entry);
            }
        }
        if (now) {
            continuation.resume();
            return;
        }
        // At once, on this thread, when the token was cancelled meanwhile.
        auto registration = cancellation.onCancel([this, id = entry->id] { cancel(id); });
        std::lock_guard lock(mutex_);
        entry->registration = std::move(registration);
    };
    co_await withContinuation<void>(start);
}

void WaitList::notify() {
    std::vector<std::shared_ptr<Entry>> ready;
    {
        std::lock_guard lock(mutex_);
        auto kept =
            std::stable_partition(entries_.begin(), entries_.end(), [](const auto &entry) { return !entry->holds(); });
        ready.assign(std::make_move_iterator(kept), std::make_move_iterator(entries_.end()));
        entries_.erase(kept, entries_.end());
    }
    for (auto &entry : ready) {
        entry->continuation->resume();
    }
}

void WaitList::cancel(std::uint64_t id) {
    std::shared_ptr<Entry> cancelled;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(entries_.begin(), entries_.end(), [id](const auto &e) { return e->id == id; });
        if (found == entries_.end()) {
            return;
        }
        cancelled = std::move(*found);
        entries_.erase(found);
    }
    cancelled->continuation->resumeThrowing(CancellationError());
    // The entry, with the registration whose callback this is, ends here; a registration may end inside its own
    // callback.
}

std::size_t WaitList::waiting() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace platform::async
