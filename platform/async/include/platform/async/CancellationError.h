#pragma once

#include <stdexcept>

namespace platform::async {

// Thrown by cancellable operations (sleepFor, ...) whose token was cancelled.
class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("the operation was cancelled") {}
    [[nodiscard]] const char *description() const noexcept { return what(); }
};

} // namespace platform::async
