#pragma once

#include <cstdint>

namespace clientruntime {

// An integer drawn uniformly from 0 to 2^53 inclusive from the system's random source (getrandom(2), with rejection
// so that no value is likelier). The draw of the back-off's jitter and of the waiters' delays; in
// source/ExponentialBackoffStrategy.cpp.
[[nodiscard]] std::uint64_t systemRandomThrough2To53();

} // namespace clientruntime
