#pragma once

#include <cstddef>

namespace platform::core {

// The processors the calling thread may run on (its affinity mask, as `taskset` or a container's CPU set leaves
// it), at least 1; pools size themselves by this rather than by the machine's cores.
[[nodiscard]] std::size_t usableProcessorCount();

} // namespace platform::core
