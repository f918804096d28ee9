#include "platform/async/Sleep.h"

#include "platform/async/Continuation.h"

#include <atomic>
#include <memory>

namespace platform::async {
namespace {

// The timer and the token race to resume the sleeper; only the first does.
struct SleepRace {
    explicit SleepRace(Continuation<void> c) : continuation(std::move(c)) {}
    bool settle() noexcept { return !settled.exchange(true, std::memory_order_acq_rel); }
    Continuation<void> continuation;
    std::atomic<bool> settled{false};
};

} // namespace

Task<void> sleepFor(Clock &clock, Clock::Duration duration, CancellationToken token) {
    token.throwIfCancelled();
    if (duration <= Clock::Duration::zero()) {
        co_return;
    }
    CancellationRegistration registration;
    co_await withContinuation<void>([&](Continuation<void> continuation) {
        auto race = std::make_shared<SleepRace>(std::move(continuation));
        Clock::TimerId timer = clock.scheduleAfter(duration, [race] {
            if (race->settle()) {
                race->continuation.resume();
            }
        });
        registration = token.onCancel([race, &clock, timer] {
            if (race->settle()) {
                clock.cancel(timer);
                race->continuation.resumeThrowing(CancellationError());
            }
        });
    });
}

} // namespace platform::async
