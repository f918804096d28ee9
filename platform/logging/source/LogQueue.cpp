/*
 * Runs posted closures one at a time, in posting order, on one detached thread. Posting raises one
 * counter and finishing a closure raises another; drain waits until the second reaches the value
 * the first had when it was called. The queue comes into being on first use, which also registers
 * a two-second drain for normal process exit.
 */
#include "platform/logging/LogQueue.h"

#include "platform/core/ThreadIdentity.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::logging {
namespace {

class Queue {
public:
    Queue() {
        std::thread([this] { run(); }).detach();
        std::atexit([] { LogQueue::drain(std::chrono::seconds(2)); });
    }

    void post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(work));
            ++posted_;
        }
        wake_.notify_one();
    }

    bool drain(std::chrono::milliseconds timeout) {
        // Work that drains from the queue's own thread would wait for itself to finish, so that
        // call gives up at once.
        if (std::this_thread::get_id() == worker_) {
            return false;
        }
        std::unique_lock lock(mutex_);
        // Later posts do not prolong the wait: called with posted_ at 5, it ends at finished_ 5
        // even if posted_ is 9 by then.
        std::uint64_t target = posted_;
        return done_.wait_for(lock, timeout, [&] { return finished_ >= target; });
    }

private:
    void run() {
        core::setCurrentThreadName("quorvel-log");
        {
            std::lock_guard lock(mutex_);
            worker_ = std::this_thread::get_id();
        }
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !items_.empty(); });
            std::function<void()> work = std::move(items_.front());
            items_.pop_front();
            // The work runs unlocked, so it can post more work without deadlocking on mutex_.
            lock.unlock();
            try {
                work();
            } catch (...) {
                // A destination reports its own I/O failures; nothing may stop the queue.
            }
            // Captured objects are destroyed before the item counts as finished, and outside the
            // lock.
            work = nullptr;
            lock.lock();
            ++finished_;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::function<void()>> items_;
    std::uint64_t posted_ = 0;
    std::uint64_t finished_ = 0;
    std::thread::id worker_;
};

Queue &queue() {
    static Queue *instance = new Queue(); // immortal: records may arrive during static destruction
    return *instance;
}

} // namespace

void LogQueue::post(std::function<void()> work) {
    queue().post(std::move(work));
}

bool LogQueue::drain(std::chrono::milliseconds timeout) {
    return queue().drain(timeout);
}

} // namespace platform::logging
