/*
 * Blocks a thread until another calls set(), even if that came before wait(); reset() must run
 * before the work starts.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace iobench {

// A one-shot event that can be re-armed between benchmark iterations.
class Latch {
public:
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = false;
    }
    void set() {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        cv_.notify_all();
    }
    bool wait(std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate absorbs spurious wake-ups; false means the limit passed with the flag
        // unset.
        return cv_.wait_for(lock, limit, [this] { return done_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
};

} // namespace iobench
