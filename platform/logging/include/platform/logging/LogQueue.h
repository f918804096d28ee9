#pragma once

#include <chrono>
#include <functional>

namespace platform::logging {

// The back end's one shared serial queue: every file destination writes on it, in order of arrival.
// Its thread is named "quorvel-log".
class LogQueue {
public:
    LogQueue() = delete;

    static void post(std::function<void()> work);
    // Waits until everything posted before the call has run; false when the time-out passed first.
    // Never call it from the queue itself.
    static bool drain(std::chrono::milliseconds timeout = std::chrono::seconds(5));
};

} // namespace platform::logging
