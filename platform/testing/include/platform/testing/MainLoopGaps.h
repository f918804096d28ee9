#pragma once
// The longest time the main thread took to run work handed to it, while watched: a thread of its own hands the main
// executor a note every millisecond, and each note the main thread runs measures the time since the one before. A
// main thread blocked (in a wait, a sleep or a long job) shows as a gap that long; one that keeps iterating shows
// gaps of about a millisecond. The main thread pumps its context meanwhile (runMainUntil, syncWait). Header-only; the
// test links platform-async.

#include "platform/async/MainThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace testsupport {

class MainLoopGaps {
public:
    MainLoopGaps() : state_(std::make_shared<State>()) {
        state_->last = Clock::now();
        ticker_ = std::thread([state = state_] {
            while (state->watching.load()) {
                platform::async::executeOnMainThread([state] { state->note(); });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~MainLoopGaps() {
        state_->watching.store(false);
        ticker_.join();
    }
    MainLoopGaps(const MainLoopGaps &) = delete;
    MainLoopGaps &operator=(const MainLoopGaps &) = delete;

    // The longest gap so far, the one still open included.
    [[nodiscard]] std::chrono::milliseconds longest() const {
        std::lock_guard lock(state_->mutex);
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(state_->longest, Clock::now() - state_->last));
    }

private:
    using Clock = std::chrono::steady_clock;
    struct State {
        std::atomic<bool> watching{true};
        std::mutex mutex;
        Clock::time_point last;
        Clock::duration longest{};
        void note() {
            const auto now = Clock::now();
            std::lock_guard lock(mutex);
            longest = std::max(longest, now - last);
            last = now;
        }
    };

    std::shared_ptr<State> state_;
    std::thread ticker_;
};

} // namespace testsupport
