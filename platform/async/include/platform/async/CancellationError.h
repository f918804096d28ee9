#pragma once

#include "platform/core/Error.h"

#include <string>

namespace platform::async {

// Thrown by cancellable operations (sleepFor, ...) whose token was cancelled.
class CancellationError : public platform::core::Error {
public:
    [[nodiscard]] std::string description() const override { return "the operation was cancelled"; }
};

} // namespace platform::async
