#include "platform/async/Clock.h"

#include "platform/core/CallbackGuard.h"
#include "platform/core/ThreadIdentity.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::async {
namespace {

// Timers ordered by (deadline, id): the id breaks ties in scheduling order.
using TimerKey = std::pair<Clock::TimePoint, Clock::TimerId>;

class SystemClock final : public Clock {
public:
    SystemClock() {
        std::thread([this] { run(); }).detach();
    }

    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    TimerId scheduleAt(TimePoint deadline, Job callback) override {
        std::lock_guard lock(mutex_);
        TimerId id = ++lastId_;
        timers_.emplace(TimerKey{deadline, id}, std::move(callback));
        deadlines_.emplace(id, deadline);
        wake_.notify_one();
        return id;
    }

    bool cancel(TimerId id) override {
        Job dropped;
        std::lock_guard lock(mutex_);
        auto found = deadlines_.find(id);
        if (found == deadlines_.end()) {
            return false;
        }
        auto timer = timers_.find(TimerKey{found->second, id});
        dropped = std::move(timer->second); // destroyed after the lock is released
        timers_.erase(timer);
        deadlines_.erase(found);
        return true;
    }

private:
    void run() {
        core::setCurrentThreadName("quorvel-timer");
        std::unique_lock lock(mutex_);
        for (;;) {
            if (timers_.empty()) {
                wake_.wait(lock);
                continue;
            }
            auto first = timers_.begin();
            // A copy: the wait reads its deadline again after waking, when a cancel may have freed the timer.
            const TimePoint deadline = first->first.first;
            if (deadline > std::chrono::steady_clock::now()) {
                wake_.wait_until(lock, deadline);
                continue;
            }
            Job job = std::move(first->second);
            deadlines_.erase(first->first.second);
            timers_.erase(first);
            lock.unlock();
            // Timer callbacks only post; nothing may stop the timer thread.
            core::guardCallback("A timer callback", job);
            job = Job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<TimerKey, Job> timers_;
    std::map<TimerId, TimePoint> deadlines_;
    TimerId lastId_ = 0;
};

} // namespace

Clock &Clock::system() {
    static auto *instance = new SystemClock(); // immortal: its thread never ends
    return *instance;
}

struct ManualClock::State {
    mutable std::mutex mutex;
    TimePoint now;
    std::map<TimerKey, Job> timers;
    std::map<TimerId, TimePoint> deadlines;
    TimerId lastId = 0;
};

// Starts well after the steady clock's epoch so that "now - something" never underflows in callers.
ManualClock::ManualClock() : state_(std::make_unique<State>()) {
    state_->now = TimePoint(std::chrono::hours(24));
}

ManualClock::~ManualClock() {
    // Dropping pending callbacks releases what they hold (continuations then resume as abandoned).
    std::map<TimerKey, Job> pending;
    {
        std::lock_guard lock(state_->mutex);
        pending.swap(state_->timers);
        state_->deadlines.clear();
    }
}

Clock::TimePoint ManualClock::now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

Clock::TimerId ManualClock::scheduleAt(TimePoint deadline, Job callback) {
    std::lock_guard lock(state_->mutex);
    TimerId id = ++state_->lastId;
    state_->timers.emplace(TimerKey{deadline, id}, std::move(callback));
    state_->deadlines.emplace(id, deadline);
    return id;
}

bool ManualClock::cancel(TimerId id) {
    Job dropped;
    std::lock_guard lock(state_->mutex);
    auto found = state_->deadlines.find(id);
    if (found == state_->deadlines.end()) {
        return false;
    }
    auto timer = state_->timers.find(TimerKey{found->second, id});
    dropped = std::move(timer->second);
    state_->timers.erase(timer);
    state_->deadlines.erase(found);
    return true;
}

void ManualClock::advance(Duration by) {
    TimePoint target;
    {
        std::lock_guard lock(state_->mutex);
        target = state_->now + by;
    }
    for (;;) {
        Job job;
        {
            std::lock_guard lock(state_->mutex);
            auto first = state_->timers.begin();
            if (first == state_->timers.end() || first->first.first > target) {
                state_->now = target;
                return;
            }
            // Time moves to each deadline as its timer fires, so callbacks see their own time.
            if (first->first.first > state_->now) {
                state_->now = first->first.first;
            }
            job = std::move(first->second);
            state_->deadlines.erase(first->first.second);
            state_->timers.erase(first);
        }
        job();
    }
}

std::size_t ManualClock::pendingTimers() const {
    std::lock_guard lock(state_->mutex);
    return state_->timers.size();
}

} // namespace platform::async
