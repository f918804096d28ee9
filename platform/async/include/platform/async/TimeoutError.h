#pragma once

#include <stdexcept>

namespace platform::async {

// Thrown by withTimeout when the time ran out before the task ended.
class TimeoutError : public std::runtime_error {
public:
    TimeoutError() : std::runtime_error("the operation timed out") {}
    [[nodiscard]] const char *description() const noexcept { return what(); }
};

} // namespace platform::async
