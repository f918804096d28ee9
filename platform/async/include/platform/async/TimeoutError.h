#pragma once

#include "platform/core/Error.h"

#include <string>

namespace platform::async {

// Thrown by withTimeout when the time ran out before the task ended.
class TimeoutError : public platform::core::Error {
public:
    [[nodiscard]] std::string description() const override { return "the operation timed out"; }
};

} // namespace platform::async
