#include "platform/async/Sleep.h"

#include "platform/async/CancellationError.h"
#include "platform/async/Continuation.h"

#include <memory>
#include <mutex>
#include <optional>

namespace platform::async {
namespace {

// The timer and the token race to resume the sleeper; only the first does. The token can win before the sleep is
// set up. Everything lives here rather than in the sleeper's frame: once the timer is set the sleeper can resume
// on another thread and end, so nothing may write into its frame after that.
class SleepRace : public std::enable_shared_from_this<SleepRace> {
public:
    explicit SleepRace(Clock &clock) : clock_(clock) {}

    void start(Continuation<void> continuation, Clock::Duration duration) {
        auto self = shared_from_this(); // the sleeper's owners may be gone before this returns
        std::unique_lock lock(mutex_);
        if (settled_) {
            lock.unlock();
            continuation.resumeThrowing(CancellationError());
            return;
        }
        continuation_.emplace(std::move(continuation));
        timer_ = clock_.scheduleAfter(duration, [self] { self->fire(); });
    }

    void fire() {
        std::optional<Continuation<void>> continuation;
        {
            std::lock_guard lock(mutex_);
            if (settled_) {
                return;
            }
            settled_ = true;
            continuation = std::move(continuation_);
        }
        continuation->resume();
    }

    void cancel() {
        std::optional<Continuation<void>> continuation;
        std::optional<Clock::TimerId> timer;
        {
            std::lock_guard lock(mutex_);
            if (settled_) {
                return;
            }
            settled_ = true;
            continuation = std::move(continuation_);
            timer = timer_;
        }
        if (timer) {
            clock_.cancel(*timer);
        }
        if (continuation) {
            continuation->resumeThrowing(CancellationError());
        }
    }

private:
    Clock &clock_;
    std::mutex mutex_;
    bool settled_ = false;
    std::optional<Continuation<void>> continuation_;
    std::optional<Clock::TimerId> timer_;
};

} // namespace

Task<void> sleepFor(Clock &clock, Clock::Duration duration, CancellationToken token) {
    token.throwIfCancelled();
    if (duration <= Clock::Duration::zero()) {
        co_return;
    }
    auto race = std::make_shared<SleepRace>(clock);
    CancellationRegistration registration = token.onCancel([race] { race->cancel(); });
    auto startSleep = [race, duration](Continuation<void> continuation) {
        race->start(std::move(continuation), duration);
    };
    co_await withContinuation<void>(startSleep);
}

} // namespace platform::async
