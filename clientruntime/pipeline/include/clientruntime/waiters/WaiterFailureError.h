#pragma once

#include "clientruntime/waiters/WaiterResult.h"

#include "platform/core/Error.h"

#include <cstdint>
#include <string>
#include <utility>

namespace clientruntime::waiters {

// A wait that reached a failure: a failure acceptor matched (|failedOnMatch|), or the operation failed with an
// error that no acceptor matched. |result| is the last call's.
template <typename Output> class WaiterFailureError : public platform::core::Error {
public:
    WaiterFailureError(std::int64_t attempts, bool failedOnMatch, WaiterResult<Output> result)
        : attempts(attempts), failedOnMatch(failedOnMatch), result(std::move(result)) {}

    [[nodiscard]] std::string description() const override {
        return std::string(failedOnMatch ? "The waiter reached a failure state" : "The waited-for operation failed") +
               " after " + std::to_string(attempts) + (attempts == 1 ? " attempt" : " attempts");
    }

    std::int64_t attempts;
    bool failedOnMatch;
    WaiterResult<Output> result;
};

} // namespace clientruntime::waiters
