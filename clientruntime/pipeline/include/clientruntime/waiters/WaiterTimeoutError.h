#pragma once

#include "platform/core/Error.h"

#include <cstdint>
#include <string>

namespace clientruntime::waiters {

// A wait whose time budget ran out before an acceptor decided it.
class WaiterTimeoutError : public platform::core::Error {
public:
    explicit WaiterTimeoutError(std::int64_t attempts) : attempts(attempts) {}

    [[nodiscard]] std::string description() const override {
        return "The waiter timed out after " + std::to_string(attempts) + (attempts == 1 ? " attempt" : " attempts");
    }

    std::int64_t attempts;
};

} // namespace clientruntime::waiters
