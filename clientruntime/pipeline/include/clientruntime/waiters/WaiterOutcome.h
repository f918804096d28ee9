#pragma once

#include "clientruntime/waiters/WaiterResult.h"

#include <cstdint>
#include <utility>

namespace clientruntime::waiters {

// A wait that ended in success: the calls made (the last one included) and the last call's result.
template <typename Output> struct WaiterOutcome {
    WaiterOutcome(std::int64_t attempts, WaiterResult<Output> result) : attempts(attempts), result(std::move(result)) {}

    std::int64_t attempts;
    WaiterResult<Output> result;
};

} // namespace clientruntime::waiters
