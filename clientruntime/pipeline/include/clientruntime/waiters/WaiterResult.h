#pragma once

#include <exception>
#include <variant>

namespace clientruntime::waiters {

// What one call of a waiter's operation gave: its output, or the error it failed with.
template <typename Output> using WaiterResult = std::variant<Output, std::exception_ptr>;

} // namespace clientruntime::waiters
