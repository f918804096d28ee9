#pragma once

#include "platform/async/Job.h"

#include <functional>

namespace platform::async {

// Runs `work` on the main thread: at once, before returning, when called on the main thread; otherwise posted
// to the main executor without waiting. Work posted from one thread runs in posting order. Anything it throws
// is logged at error level on the default logger.
void executeOnMainThread(Job work);

// Runs `work` on the main thread and returns when it has run; an exception it throws is rethrown here.
// Called on the main thread it runs at once. Never call it from a thread the main thread may wait for, or
// while holding a lock the main thread may want; it waits for the main loop to run.
void executeOnMainThreadSync(const std::function<void()> &work);

} // namespace platform::async
