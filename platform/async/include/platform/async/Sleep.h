#pragma once

#include "platform/async/CancellationToken.h"
#include "platform/async/Clock.h"
#include "platform/async/Task.h"

namespace platform::async {

// Suspends for `duration` of `clock` and continues on the awaiter's executor. Throws CancellationError as
// soon as `token` is cancelled (or at once when it already is). A non-positive duration only checks the token.
Task<void> sleepFor(Clock &clock, Clock::Duration duration, CancellationToken token = CancellationToken::none());

inline Task<void> sleepFor(Clock::Duration duration, CancellationToken token = CancellationToken::none()) {
    return sleepFor(Clock::system(), duration, std::move(token));
}

} // namespace platform::async
